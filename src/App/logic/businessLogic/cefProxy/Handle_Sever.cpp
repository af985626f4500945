#include "logic/businessLogic/cefProxy/Handle_Sever.h"

#include "LangHelper.h"
#include "QsLog.h"
#include "RunEnv.h"
#include "config/BaseSetting.h"
#include "config/Configurations.h"
#include "config/DeviceConfigHelper.h"
#include "config/Engines.h"
#include "config/language/Languages.h"
#include "device/DeviceContext.h"
#include "device/DeviceHardwareInfo.h"
#include "device/IDeviceFactory.h"
#include "device/IDeviceListener.h"
#include "device/IDeviceLogic.h"
#include "form/IMainWindow.h"
#include "logic/businessLogic/FunctionImpl.h"
#include "logic/businessLogic/cefProxy/IDistributor.h"
#include "logic/businessLogic/login/LoginBLV2.h"
#include "logic/businessLogic/monitor/BlueToothMonitor.h"
#include "logic/businessLogic/monitor/HidMonitor.h"
#include "logic/businessLogic/workflow/typing/TypeImp.h"
#include "qui/Toast.h"
#include "systems/OsHelperWin.h"
#include "systems/x11/X11KeyInjector.h"
#include "util/AppHelper.h"
#include "util/DetachedProcess.h"
#include "util/SocketHelper.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QMutexLocker>
#include <QPointer>
#include <QThread>
#include <QTimer>

#include <exception>
#include <memory>

std::atomic<DeviceContext *> Handle_Server::s_currentSdkContext{nullptr};
std::atomic_bool Handle_Server::s_pasteTipShown{false};

namespace {

constexpr int kVkReturn = 0x0D;
constexpr int kGetWordActionType = 10;

QString displayNameOf(DeviceContext *context)
{
    const ProductInfoPtr product = context ? context->productInfo() : ProductInfoPtr();
    return product ? product->displayName : QString();
}

int outputModeOf(DeviceContext *context)
{
    return context && context->setting
               ? context->setting->read(QStringLiteral("asr_typingOutputMode")).toInt()
               : 0;
}

QString deviceKeyOf(DeviceContext *context)
{
    return context && context->device ? context->device->key : QString();
}

bool writeSystemClipboard(const QString &text)
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    if (!clipboard)
        return false;
    clipboard->setText(text);
    return clipboard->text() == text;
}

qint64 monotonicNow()
{
    static QElapsedTimer timer;
    static const bool started = (timer.start(), true);
    Q_UNUSED(started)
    return timer.elapsed();
}

} // namespace

namespace {

// Once the answer has left: the main window's quit (or restart) sequence on the GUI thread; the
// event loop's quit (with a detached start of the program for a restart) without a window.
void quitAfterAnswer(bool restart)
{
    IDistributor::afterAnswer([restart]() {
        if (AppHelper::invokeMainWindow(restart ? "restartApplication" : "quitApplication"))
            return;
        QCoreApplication *app = QCoreApplication::instance();
        if (!app)
            return;
        QMetaObject::invokeMethod(
            app,
            [restart, app]() {
                if (restart)
                    QObject::connect(
                        app, &QCoreApplication::aboutToQuit, app, []() { Handle_Server::restartDetached(); },
                        Qt::DirectConnection);
                QCoreApplication::quit();
            },
            Qt::QueuedConnection);
    });
}

struct SdkRegistration
{
    SdkRegistration()
    {
        IDistributor *registry = IDistributor::instance();
        registry->registerMethod(
            QStringLiteral("sdk/init"), QStringLiteral("初始化"),
            [](QList<QVariant> *, QMap<QString, QVariant> *) {
                RestfulResult result(QStringLiteral("sdk/init"));
                Handle_Server *server = Handle_Server::instance();
                if (server->initialised)
                    return result.success(QStringLiteral("已初始化, 无需多次初始化!"));
                server->initSdk();
                return result.success(QStringLiteral("初始化完成"));
            },
            true);
        registry->registerMethod(
            QStringLiteral("sdk/quit"), QStringLiteral("退出"),
            [](QList<QVariant> *, QMap<QString, QVariant> *) {
                QLOG_DEBUG() << "Quit";
                quitAfterAnswer(false);
                RestfulResult result(QStringLiteral("sdk/quit"));
                return result.success(QStringLiteral("退出"));
            },
            false);
        registry->registerMethod(
            QStringLiteral("sdk/reboot"), QStringLiteral("重启"),
            [](QList<QVariant> *, QMap<QString, QVariant> *) {
                QLOG_DEBUG() << "Quit";
                quitAfterAnswer(true);
                RestfulResult result(QStringLiteral("sdk/reboot"));
                return result.success(QStringLiteral("退出"));
            },
            false);
        registry->registerMethod(
            QStringLiteral("sdk/scanDevice"), QStringLiteral("扫描设备"),
            [](QList<QVariant> *, QMap<QString, QVariant> *) {
                HidMonitor::instance()->scan();
                if (BlueToothMonitor::isSupported()) {
                    try {
                        BlueToothMonitor::getInstance()->start(false);
                    } catch (const std::exception &e) {
                        QLOG_ERROR() << "The Bluetooth LE scan did not start:" << e.what();
                    }
                }
                RestfulResult result(QStringLiteral("sdk/scanDevice"));
                return result.success(QStringLiteral("扫描设备完成"));
            },
            true);
    }
};

SdkRegistration sdkRegistration;

} // namespace

Handle_Server *Handle_Server::instance()
{
    static Handle_Server *handler = [] {
        auto *made = new Handle_Server;
        if (QCoreApplication *app = QCoreApplication::instance()) {
            if (made->thread() != app->thread())
                made->moveToThread(app->thread());
        }
        return made;
    }();
    return handler;
}

Handle_Server::Handle_Server(QObject *parent) : QObject(parent)
{
    setScheduler(nullptr);
    setClock(nullptr);
    setClipboardWriter(nullptr);
    PastePipeline::Hooks &hooks = m_pastes.hooks();
    hooks.sendKeys = [this](const QVector<X11KeyInjector::KeyEvent> &events) {
        return keys()->sendVirtualKeysNow(events);
    };
    hooks.isRegistered = isRegistered;
    hooks.pastesByDevice = [](DeviceContext *context) {
        return IMainWindow::pastesByDevice(outputModeOf(context), deviceKeyOf(context));
    };
    hooks.pasteFailed = []() {
        if (!s_pasteTipShown.exchange(true))
            Toast::showTip(1,
                           LangHelper::getUIString(
                               QStringLiteral("wzztsb"),
                               QStringLiteral("文字粘贴失败, 请关闭系统安全软件, 或者把应用加入信任清单!")),
                           PasteTipDurationMs);
    };
}

Handle_Server::~Handle_Server()
{
    m_pastes.releaseHeldKeys();
}

DeviceContext *Handle_Server::currentSdkContext()
{
    return s_currentSdkContext.load();
}

void Handle_Server::setScheduler(Scheduler scheduler)
{
    if (scheduler) {
        m_pastes.hooks().schedule = std::move(scheduler);
        return;
    }
    m_pastes.hooks().schedule = [this](int delayMs, std::function<void()> step) {
        QTimer::singleShot(delayMs, this, std::move(step));
    };
}

void Handle_Server::setClock(Clock clock)
{
    m_pastes.hooks().clock = clock ? std::move(clock) : Clock(monotonicNow);
}

void Handle_Server::setClipboardWriter(ClipboardWriter writer)
{
    m_pastes.hooks().writeClipboard = writer ? std::move(writer) : ClipboardWriter(writeSystemClipboard);
}

void Handle_Server::resetPasteTip()
{
    s_pasteTipShown = false;
}

void Handle_Server::schedule(int delayMs, std::function<void()> step)
{
    m_pastes.hooks().schedule(delayMs, std::move(step));
}

X11KeyInjector *Handle_Server::keys()
{
    if (!m_keys) {
        m_keys = std::make_unique<X11KeyInjector>();
        // Text the spare keys cannot carry yet goes by the clipboard, in the process's queue.
        m_keys->setPaster([this](const QString &text, std::function<void()> pasted) {
            m_pastes.pasteByKeys(text, std::move(pasted));
        });
    }
    return m_keys.get();
}

bool Handle_Server::isRegistered(DeviceContext *context)
{
    if (!context)
        return false;
    QMutexLocker locker(&RunEnv::registryMutex);
    for (DeviceContext *registered : qAsConst(RunEnv::devices)) {
        if (registered == context)
            return true;
    }
    return false;
}

// ---- Start-up ----

void Handle_Server::initSdk()
{
    for (IDeviceFactory *factory : IDeviceFactory::factoryList())
        factory->init();
    DeviceConfigHelper::getInstance()->loadAllDeviceSettings();
    HidMonitor *hid = HidMonitor::instance();
    connect(hid, &HidMonitor::newDevice, this, &Handle_Server::addDevice, Qt::UniqueConnection);
    // A removal is announced on the thread of the device's listener, while the context is alive
    // (its deletion waits for that thread): its alive token tells the GUI thread whether it still
    // is, also for a device never recognised, which no registry holds any more.
    if (!m_removalConnected) {
        m_removalConnected = true;
        connect(
            hid, &HidMonitor::removeDevice, this,
            [this](DeviceContext *context) {
                if (!context)
                    return;
                const std::weak_ptr<int> alive = context->aliveToken();
                const auto remove = [this, context, alive] {
                    if (alive.expired()) {
                        QLOG_DEBUG() << "removeDevice: the device is gone already";
                        return;
                    }
                    removeLiveDevice(context);
                };
                if (QThread::currentThread() == thread())
                    remove();
                else
                    QMetaObject::invokeMethod(this, remove, Qt::QueuedConnection);
            },
            Qt::DirectConnection);
    }
    if (BlueToothMonitor::isSupported()) {
        try {
            BlueToothMonitor::getInstance()->init();
            BlueToothMonitor::getInstance()->start(false);
        } catch (const std::exception &e) {
            QLOG_ERROR() << "The Bluetooth LE monitor did not start:" << e.what();
        } catch (...) {
            QLOG_ERROR() << "The Bluetooth LE monitor did not start";
        }
    }
    QLOG_INFO() << "开始初始化hid设备列表监控...";
    hid->scan();
    initialised = true;
}

bool Handle_Server::restartDetached(const QString &program)
{
    const QString path = program.isEmpty() ? QCoreApplication::applicationFilePath() : program;
    const bool started = DetachedProcess::start(path);
    if (!started)
        QLOG_ERROR() << "The program could not be started again:" << path;
    return started;
}

// ---- Devices ----

void Handle_Server::addDevice(DeviceContext *context)
{
    if (!isRegistered(context)) {
        QLOG_WARN() << "addDevice: the device is not registered; left alone";
        return;
    }
    const QString name = displayNameOf(context);
    SocketHelper::instance()->sendJsonMessage(QStringLiteral("device"), QStringLiteral("deviceConnected"),
                                              QStringLiteral("%1 连接成功").arg(name));
    const ProductInfoPtr product = context->productInfo();
    QLOG_INFO() << "开始初始化设备界面..." << (product ? product->identificationMarkdown() : QString());
    s_currentSdkContext = context;

    // A device announced again keeps its dispatcher, its connections and its started functions.
    const bool again = context->functionImpl != nullptr;
    FunctionImpl *function = again ? context->functionImpl : new FunctionImpl(nullptr, context);
    if (context->logic) {
        connect(context->logic, &IDeviceLogic::dataKey, this, &Handle_Server::onDataKey,
                Qt::UniqueConnection);
        connect(context->logic, &IDeviceLogic::invokeFunction, function, &FunctionImpl::invokeFunction,
                Qt::UniqueConnection);
    }

    const QString edition = product ? product->edition : QString();
    QLOG_DEBUG() << "Language List - " << edition;
    Languages::get()->reloadForEdition(edition.isEmpty() ? QStringLiteral("main") : edition, true);
    settleRecognitionLanguage(context);

    if (!again && context->setting && context->setting->read(QStringLiteral("getword_enable")).toBool()) {
        const std::weak_ptr<int> alive = context->aliveToken();
        schedule(GetWordStartDelayMs, [context, alive]() {
            if (!DeviceContext::isAlive(alive, "select-to-translate start") || !isRegistered(context) ||
                !context->functionImpl) {
                QLOG_DEBUG() << "select-to-translate start dropped: the device is gone";
                return;
            }
            context->functionImpl->invokeFunction(
                static_cast<KelvarinActionType>(kGetWordActionType), KF_Start,
                LangHelper::getUIString(QStringLiteral("kqhcfy"), QStringLiteral("开启划词翻译")));
        });
    }

    registerShortcutListener();
    LoginBLV2::instance()->deviceLogin(context, [](const QString &, int) {});
    connectTypingNode(context);
}

void Handle_Server::settleRecognitionLanguage(DeviceContext *context)
{
    BaseSetting *setting = context->setting;
    if (!setting)
        return;
    const QString language = setting->read(QStringLiteral("asr_languageAndAccent")).toString();
    if (language.compare(QLatin1String("auto"), Qt::CaseInsensitive) == 0) {
        const QVector<LanguageSetting *> entries = Languages::get()->settingsOfCategory(Engines::ASR);
        const LanguageSetting *first = entries.isEmpty() ? nullptr : entries.first();
        const QString value = first && first->param ? first->param->languageAndAccent() : QString();
        QLOG_DEBUG() << "识别语言为空时, 设置为" << value;
        setting->setValue(QStringLiteral("asr_languageAndAccent"), value);
    } else if (!language.isEmpty() && !Languages::get()->findLanguageSetting(Engines::ASR, language)) {
        QLOG_DEBUG() << "设置 asr_languageAndAccent 为空"
                     << ", 原字符串为" << language;
        setting->setValue(QStringLiteral("asr_languageAndAccent"), QString());
    }
}

void Handle_Server::registerShortcutListener()
{
    // The main window's snapshot shortcut serves the devices of the outside client too.
    QPointer<IMainWindow> window = qobject_cast<IMainWindow *>(AppHelper::getInstance()->mainWindowObject());
    if (!window) {
        QLOG_DEBUG() << "No main window: the system shortcut listener is not registered";
        return;
    }
    OsHelperWin::getInstance()->addKeyHookListener(
        QStringLiteral("SystemShortCut"),
        [window](int message, int virtualKey, Qt::KeyboardModifiers modifiers) {
            return window && window->systemShortCut(message, virtualKey, modifiers);
        });
}

void Handle_Server::connectTypingNode(DeviceContext *context)
{
    FunctionImpl *function = context->functionImpl;
    if (!function)
        return;
    const QSharedPointer<TypeImp> node = function->typeImpl();
    if (!node)
        return;
    TypeImp *stage = node.data();
    const auto once = static_cast<Qt::ConnectionType>(Qt::QueuedConnection | Qt::UniqueConnection);
    connect(stage, &TypeImp::clipboard, this, &Handle_Server::setClipboard, once);
    connect(stage, &TypeImp::vkPasteSignal, this, &Handle_Server::vkPasteSlot, once);
    // The typing reaches the slots only while the stage's device lives (its alive token).
    disconnect(stage, &TypeImp::typingSignal, this, nullptr);
    disconnect(stage, &TypeImp::typingEnterSignal, this, nullptr);
    connect(
        stage, &TypeImp::typingSignal, this,
        [this](DeviceContext *context, QString newChar, QString oldChar, QString whole, int isFinish,
               const std::weak_ptr<int> &alive) {
            if (DeviceContext::isAlive(alive, "typingSlot"))
                typingSlot(context, newChar, oldChar, whole, isFinish);
        },
        Qt::QueuedConnection);
    connect(
        stage, &TypeImp::typingEnterSignal, this,
        [this](DeviceContext *context, const std::weak_ptr<int> &alive) {
            if (DeviceContext::isAlive(alive, "typingEnterSlot"))
                typingEnterSlot(context);
        },
        Qt::QueuedConnection);
}

void Handle_Server::removeDevice(DeviceContext *context)
{
    QLOG_DEBUG() << "context:" << static_cast<void *>(context)
                 << ", current context:" << static_cast<void *>(s_currentSdkContext.load());
    if (!context)
        return;
    // The context is used only while a registry still holds it: a second removal of the same
    // device finds it gone (and possibly deleted) and leaves it alone.
    if (registeredKey(context).isNull()) {
        QLOG_WARN() << "removeDevice: the device is not registered (removed already); left alone";
        return;
    }
    removeLiveDevice(context);
}

QString Handle_Server::registeredKey(DeviceContext *context)
{
    QMutexLocker locker(&RunEnv::registryMutex);
    for (auto it = RunEnv::devices.cbegin(); it != RunEnv::devices.cend(); ++it) {
        if (it.value() == context)
            return it.key();
    }
    for (auto it = RunEnv::listeners.cbegin(); it != RunEnv::listeners.cend(); ++it) {
        if (it.value() && it.value()->context() == context)
            return it.key();
    }
    return QString();
}

void Handle_Server::removeLiveDevice(DeviceContext *context)
{
    const QString found = registeredKey(context);
    {
        QMutexLocker locker(&RunEnv::registryMutex);
        // A context no registry holds (a device never recognised) removes nothing: a device
        // plugged in again may have registered a new context under its key meanwhile.
        if (!found.isNull()) {
            const QString key = context->device ? context->device->key : found;
            RunEnv::listeners.remove(key);
            RunEnv::devices.remove(key);
            RunEnv::deviceTags.remove(key);
        }
        s_currentSdkContext = RunEnv::devices.isEmpty() ? nullptr : RunEnv::devices.first();
    }
    SocketHelper::instance()->sendJsonMessage(QStringLiteral("device"), QStringLiteral("deviceDisconnected"),
                                              QStringLiteral("%1 失去连接").arg(displayNameOf(context)));
    if (context->logic)
        context->logic->releaseDevice();
    if (FunctionImpl *function = context->functionImpl) {
        QLOG_TRACE() << "关闭功能!";
        try {
            if (context->logic)
                disconnect(context->logic, &IDeviceLogic::invokeFunction, function,
                           &FunctionImpl::invokeFunction);
            function->closeAllFunctions();
        } catch (...) {
            QLOG_FATAL() << "删除设备时,关闭其功能时出现异常!";
        }
    }
    Toast::showTip(
        0, LangHelper::getUIString(QStringLiteral("sbbchwflj"), QStringLiteral("设备拔出或无法连接! ")),
        TipDurationMs);
    if (context->logic)
        disconnect(context->logic, nullptr, this, nullptr);
    delete context;
}

void Handle_Server::onDataKey(QString msg)
{
    SocketHelper::instance()->sendMessageData(msg.toLocal8Bit());
}

// ---- Typing ----

void Handle_Server::typingSlot(DeviceContext *context, QString newChar, QString oldChar, QString, int)
{
    if (newChar == oldChar)
        return;
    if (!isRegistered(context)) {
        QLOG_WARN() << "typingSlot: the device is gone; text of length" << newChar.size() << "dropped";
        return;
    }
    QLOG_TRACE() << "typingSlot  ::typing newChar length = " << newChar.size()
                 << " OldChar length = " << oldChar.size();
    const int mode = outputModeOf(context);
    if (mode == 1 || mode == 3 || context->selectedAction.load() != nullptr)
        typeByKeys(context, newChar, oldChar);
    else
        pasteText(context, newChar);
}

void Handle_Server::typeByKeys(DeviceContext *, const QString &newText, const QString &oldText)
{
    const QVector<uint> typed = newText.toUcs4();
    const QVector<uint> before = oldText.toUcs4();
    QLOG_TRACE() << "dynamic output mode: newChar length:" << typed.size()
                 << ", oldChar length:" << before.size();
    const int shorter = qMin(typed.size(), before.size());
    int prefix = 0;
    while (prefix < shorter && typed[prefix] == before[prefix])
        ++prefix;
    const int deleteCount = before.size() - prefix;
    QLOG_TRACE() << "delCount:" << deleteCount;
    if (deleteCount > 0) {
        const int sent = keys()->sendBackspaces(deleteCount);
        if (sent < 2 * deleteCount)
            QLOG_DEBUG() << "SendInput failed:" << sent << "of" << 2 * deleteCount << "backspace events sent";
    }
    const int rest = typed.size() - prefix;
    if (rest <= 0)
        return;
    const int sent = keys()->typeText(QString::fromUcs4(typed.constData() + prefix, rest));
    QLOG_TRACE() << "typed" << rest << "characters," << sent << "key events";
}

void Handle_Server::pasteText(DeviceContext *context, const QString &text)
{
    m_pastes.paste(context, text);
}

void Handle_Server::setClipboard(QString text)
{
    m_pastes.setClipboard(text);
}

void Handle_Server::vkPasteSlot()
{
    m_pastes.vkPaste();
}

void Handle_Server::typingEnterSlot(DeviceContext *context)
{
    if (!context)
        return;
    if (!isRegistered(context)) {
        QLOG_WARN() << "typingEnterSlot: the device is gone";
        return;
    }
    const int sent = keys()->sendVirtualKeys({{kVkReturn, true}, {kVkReturn, false}});
    QLOG_TRACE() << "typingEnterSlot - 2. SendInput count: " << sent;
    if (context->listener)
        context->listener->enter();
}
