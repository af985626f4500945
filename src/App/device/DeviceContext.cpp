#include "device/DeviceContext.h"

#include "QsLog.h"
#include "device/DeviceHardwareInfo.h"
#include "device/IDeviceListener.h"
#include "device/IDeviceLogic.h"
#include "logic/businessLogic/FunctionImpl.h"
#include "logic/businessLogic/workflow/device/IAudioDevice.h"
#include "logic/client/MainClientV2.h"
#include "orm/http/HttpInterceptor.h"
#include "util/AppHelper.h"
#include "util/JsonHelper.h"

#include <QJsonObject>
#include <QMetaObject>
#include <QMutexLocker>
#include <QThread>

namespace DeviceContextRelease {

// One release step; an exception is logged and the next step still runs.
template <typename Step> void guarded(Step step)
{
    try {
        step();
    } catch (...) {
        QLOG_FATAL() << "Exception Happen!!";
    }
}

void stopListener(IDeviceListener *&listener)
{
    if (!listener)
        return;
    IDeviceListener *stopping = listener;
    guarded([stopping] { stopping->stopListen(); });
    stopping->deleteLater();
    listener = nullptr;
}

template <typename T> void release(T *&owned)
{
    T *releasing = owned;
    guarded([releasing] { delete releasing; });
    owned = nullptr;
}

} // namespace DeviceContextRelease

DeviceContext::~DeviceContext()
{
    using namespace DeviceContextRelease;
    // The listeners stop first: they use the logic and the hardware record; the microphone
    // source follows them. The logic goes
    // before the record it reads. A step that throws does not keep the later ones from running.
    stopListener(listener);
    stopListener(systemListener);
    {
        // A worker's Use may still read the stopped listeners, the logic or the record.
        QMutexLocker locker(&m_useMutex);
        m_releasing = true;
        while (m_uses > 0)
            m_usesEnded.wait(&m_useMutex);
    }
    release(audioDevice);
    release(functionImpl);
    release(logic);
    release(device);
}

namespace {

// Queued signals and signal spies carry the alive token from the program's start.
const int aliveTokenType = qRegisterMetaType<std::weak_ptr<int>>("std::weak_ptr<int>");

} // namespace

bool DeviceContext::isAlive(const std::weak_ptr<int> &alive, const char *what)
{
    if (!alive.expired())
        return true;
    QLOG_DEBUG() << what << ": the device is gone already";
    return false;
}

void DeviceContext::runWhileAlive(QObject *receiver, std::weak_ptr<int> alive, const char *what,
                                  std::function<void()> work)
{
    if (!receiver)
        return;
    const QByteArray name(what);
    auto run = [alive = std::move(alive), name, work = std::move(work)] {
        if (alive.expired()) {
            QLOG_DEBUG() << name.constData() << ": the device is gone already";
            return;
        }
        work();
    };
    if (QThread::currentThread() == receiver->thread())
        run();
    else
        QMetaObject::invokeMethod(receiver, std::move(run), Qt::QueuedConnection);
}

DeviceContext::Use::Use(DeviceContext *context)
{
    if (!context)
        return;
    QMutexLocker locker(&context->m_useMutex);
    if (context->m_releasing)
        return;
    ++context->m_uses;
    m_context = context;
}

DeviceContext::Use::~Use()
{
    if (!m_context)
        return;
    QMutexLocker locker(&m_context->m_useMutex);
    if (--m_context->m_uses == 0)
        m_context->m_usesEnded.wakeAll();
}

void DeviceContext::registerMetaTypes()
{
    qRegisterMetaType<DeviceContext *>("DeviceContext*");
    qRegisterMetaType<std::weak_ptr<int>>("std::weak_ptr<int>");
    Q_UNUSED(aliveTokenType)
    DeiveStatus::registerMetaTypes();
}

DeviceContext::CatalogueMatch DeviceContext::catalogueMatch() const
{
    QMutexLocker locker(&m_matchMutex);
    return CatalogueMatch{m_product, m_deviceIdent};
}

void DeviceContext::setCatalogueMatch(ProductInfoPtr product, DeviceIdentifierPtr ident)
{
    QMutexLocker locker(&m_matchMutex);
    m_product = std::move(product);
    m_deviceIdent = std::move(ident);
}

bool DeviceContext::replaceProduct(const ProductInfoPtr &old, ProductInfoPtr product)
{
    QMutexLocker locker(&m_matchMutex);
    if (m_product != old)
        return false;
    m_product = std::move(product);
    return true;
}

ProductInfoPtr DeviceContext::productInfo() const
{
    QMutexLocker locker(&m_matchMutex);
    return m_product;
}

DeviceIdentifierPtr DeviceContext::deviceIdent() const
{
    QMutexLocker locker(&m_matchMutex);
    return m_deviceIdent;
}

bool DeviceContext::isFunctionEnabled(bool defaultValue, const QString &name) const
{
    const ProductInfoPtr product = productInfo();
    if (!product)
        return defaultValue;
    if (product->enableFunctions.contains(name, Qt::CaseInsensitive))
        return true;
    if (product->disableFunctions.contains(name, Qt::CaseInsensitive))
        return false;
    return defaultValue;
}

bool DeviceContext::isVoiceFunctionRunning() const
{
    switch (static_cast<int>(currentAction.load())) {
    case 0:
    case 1:
    case 7:
    case 8:
    case 16:
        return (static_cast<int>(currentFlags.load()) & 0x1) != 0;
    default:
        return false;
    }
}

QString DeviceContext::ensureServerAuthUserId()
{
    const QString known = userId.load();
    if (!known.isEmpty())
        return known;
    const QString server = serverAuthUserId.load();
    if (server.isEmpty()) {
        QLOG_ERROR() << "获取UserId失败, 再次获取";
        updateAuthUserId();
        return QString();
    }
    QLOG_DEBUG() << "context->serverAuthUserId - " << qUtf8Printable(server);
    userId = server;
    return server;
}

bool DeviceContext::isBluetooth() const
{
    const DeviceIdentifierPtr ident = deviceIdent();
    return ident && ident->isBluetooth();
}

void DeviceContext::updateAuthUserId()
{
    if (!userId.load().isEmpty() || !serverAuthUserId.load().isEmpty()) {
        QLOG_DEBUG() << "serverAuthUserId - " << qUtf8Printable(serverAuthUserId.load());
        return;
    }
    QString oauthId = device ? device->serialNumber.load().toLower() : QString();
    if (oauthId.isEmpty())
        oauthId = AppHelper::getMacAddress().remove(QLatin1Char(':')).toLower();

    HttpRequest::RawHttpInterceptor *request = MainClientV2::instance()->updateUserId(oauthId, this);
    if (!request) {
        QLOG_ERROR() << "获取userid失败, updateAuthUserId 函数参数存在问题";
        return;
    }
    // The answer may come after the context is gone: the callbacks hold only a token of its life.
    const std::weak_ptr<int> alive = m_alive;
    request
        ->success([this, alive](const QString &body) {
            if (alive.expired())
                return;
            const QJsonObject answer = JsonHelper::ParseString(body, true).object();
            if (answer.value(QLatin1String("resp_code")).toString() != QLatin1String("0")) {
                QLOG_ERROR() << "updateAuthUserId failed:"
                             << qUtf8Printable(answer.value(QLatin1String("resp_msg")).toString());
                return;
            }
            const QString id =
                answer.value(QLatin1String("datas")).toObject().value(QLatin1String("oauthId")).toString();
            serverAuthUserId = id;
            userId = id;
            QLOG_DEBUG() << "serverAuthUserId - " << qUtf8Printable(id);
        })
        ->fail([alive](const QString &error, int code) {
            if (alive.expired())
                return;
            QLOG_ERROR() << "updateAuthUserId error:" << qUtf8Printable(error) << ", code:" << code;
        });
}
