#include "RunEnv.h"

#include "QsLog.h"
#include "config/Configurations.h"
#include "device/DeviceContext.h"
#include "device/DeviceHardwareInfo.h"
#include "systems/OsHelperWin.h"

#include <QMutexLocker>
#include <QRegularExpression>

int RunEnv::area = 0;
QString RunEnv::edition;
DeviceContext *RunEnv::currentDevice = nullptr;
QScreen *RunEnv::screen = nullptr;
QRect RunEnv::screenRect;
int RunEnv::scalePercent = 100;
std::atomic_bool RunEnv::foundFirmware{false};
std::atomic_int RunEnv::webTabCount{0};
std::atomic_bool RunEnv::bleKeyPressed{false};
CefViewWidget *RunEnv::deviceWebView = nullptr;
VoiceTestDialog *RunEnv::voiceTestDialog = nullptr;
LockedValue<QString> RunEnv::location;
LockedValue<QString> RunEnv::ip;
QFile *RunEnv::blueToothDumpFile = nullptr;
QTextStream *RunEnv::blueToothDumpStream = nullptr;
QMutex RunEnv::blueToothDumpMutex;

QMutex RunEnv::registryMutex;
QMap<QString, DeviceContext *> RunEnv::devices;
QMap<QString, IDeviceListener *> RunEnv::listeners;
QMap<QString, QList<DeviceTag>> RunEnv::deviceTags;

namespace RunEnvProxy {

// The proxy text for the log: without a trailing port and without user and password.
QString forLog(const QString &proxy)
{
    static const QRegularExpression port(QStringLiteral(":\\d+$"));
    static const QRegularExpression userInfo(QStringLiteral("^([A-Za-z][A-Za-z0-9+.-]*://)?[^@/]*@"));
    QString text = proxy;
    text.remove(port);
    text.replace(userInfo, QStringLiteral("\\1"));
    return text;
}

} // namespace RunEnvProxy

QMap<QString, DeviceContext *> RunEnv::devicesCopy()
{
    QMutexLocker locker(&registryMutex);
    return devices;
}

QMap<QString, IDeviceListener *> RunEnv::listenersCopy()
{
    QMutexLocker locker(&registryMutex);
    return listeners;
}

QMap<QString, QList<DeviceTag>> RunEnv::deviceTagsCopy()
{
    QMutexLocker locker(&registryMutex);
    return deviceTags;
}

void RunEnv::markDeviceTag(DeviceContext *context, const QString &text, int status, int step)
{
    if (!context || !context->device)
        return;
    QMutexLocker locker(&registryMutex);
    const auto it = deviceTags.find(context->device->key);
    if (it == deviceTags.end() || it->size() >= MaxDeviceTags)
        return;
    for (const DeviceTag &tag : qAsConst(*it)) {
        if (tag.step == step && tag.status == status && tag.text == text)
            return;
    }
    it->append(DeviceTag{status, text, step});
}

bool RunEnv::isVoiceBusyOnOtherDevice(DeviceContext *context)
{
    const QMap<QString, DeviceContext *> registered = devicesCopy();
    if (registered.size() < 2 || !context || !context->isVoiceFunctionRunning())
        return false;
    for (DeviceContext *other : registered) {
        if (other && other != context && other->isVoiceFunctionRunning())
            return true;
    }
    return false;
}

DeviceContext *RunEnv::findDevice(const QString &key)
{
    if (key.isEmpty()) {
        for (DeviceContext *context : devicesCopy()) {
            const ProductInfoPtr product = context ? context->productInfo() : nullptr;
            if (context && !(product && product->marked))
                return context;
        }
        return nullptr;
    }
    QMutexLocker locker(&registryMutex);
    return devices.value(key, nullptr);
}

ProductInfoPtr RunEnv::currentProduct()
{
    QMutexLocker locker(&registryMutex);
    return currentDevice ? currentDevice->productInfo() : nullptr;
}

bool RunEnv::isBlueToothScanning()
{
    QMutexLocker locker(&blueToothDumpMutex);
    return blueToothDumpFile && blueToothDumpStream;
}

bool RunEnv::isVoiceTestMode()
{
    return voiceTestDialog != nullptr;
}

void RunEnv::setGoogleProxyVariable()
{
    QString proxy = Configurations::get()->snapshot().proxyServer;
    if (proxy.isEmpty())
        return;
    if (!proxy.startsWith(QLatin1String("http")))
        proxy.prepend(QStringLiteral("http://"));
    if (OsHelperWin::getInstance()->SetEnvVariable(QStringLiteral("GRPC_PROXY"), proxy)) {
        QLOG_DEBUG() << (QStringLiteral("Set environment variable: GRPC_PROXY - ") +
                         RunEnvProxy::forLog(proxy))
                            .toUtf8()
                            .constData();
    } else {
        QLOG_WARN() << "Failed to set environment variable.";
    }
}

void RunEnv::setGoogleProxy()
{
    if (!currentDevice)
        return;
    QLOG_DEBUG() << "设置代理 - ";
    if (area == 1) {
        setGoogleProxyVariable();
        QLOG_DEBUG() << "设置google访问代理...";
    } else if (area == 2) {
        OsHelperWin::getInstance()->SetEnvVariable(QStringLiteral("GRPC_PROXY"), QString());
    }
}
