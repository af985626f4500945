#include "logic/businessLogic/monitor/SystemMsgListener.h"

#include "QsLog.h"
#include "device/DeviceHardwareInfo.h"
#include "device/IDeviceLogic.h"
#include "device/mouse/common/MouseKeys.h"
#include "systems/OsHelperWin.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QPointer>

#include <exception>

namespace SystemMsgListenerImpl {

constexpr int WmKeyDown = 0x0100;
constexpr int WmKeyUp = 0x0101;
constexpr int Shift = 0x02000000;
constexpr int Ctrl = 0x04000000;
constexpr int Alt = 0x08000000;
constexpr int KeyB = 0x42;
constexpr int Model502 = 502;

bool isLetter(int key)
{
    return key >= 0x41 && key <= 0x5A;
}

int heldCount(int modifiers)
{
    return ((modifiers & Ctrl) ? 1 : 0) + ((modifiers & Alt) ? 1 : 0) + ((modifiers & Shift) ? 1 : 0);
}

// The receiver whose releases also go to the logic as system-key releases.
bool isReleaseReceiver(const DeviceHardwareInfo *device)
{
    return device && device->vendorId == 0x1EA7 && device->productId == 0x0066;
}

// Runs the call on the GUI thread: at once when already there (or without an application).
void onGuiThread(const std::function<void()> &call)
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app || QThread::currentThread() == app->thread())
        call();
    else
        QMetaObject::invokeMethod(app, call, Qt::QueuedConnection);
}

} // namespace SystemMsgListenerImpl

SystemMsgListener::SystemMsgListener(DeviceContext *context)
    : IDeviceListener(context), m_clock([] { return QDateTime::currentMSecsSinceEpoch(); })
{}

SystemMsgListener::~SystemMsgListener()
{
    stopListen();
}

QString SystemMsgListener::hookName() const
{
    DeviceContext *ctx = context();
    return ctx && ctx->device ? ctx->device->key : QString();
}

void SystemMsgListener::startListen()
{
    using SystemMsgListenerImpl::onGuiThread;
    m_stopped = false;
    // The key is taken here, where the context lives: it may be gone when the queued call runs
    // (the stop that precedes its deletion sets m_stopped).
    const QString name = hookName();
    QPointer<SystemMsgListener> self(this);
    onGuiThread([self, name] {
        if (self)
            self->registerHook(name);
    });
}

void SystemMsgListener::registerHook(const QString &name)
{
    if (m_stopped || name.isEmpty())
        return;
    try {
        QPointer<SystemMsgListener> self(this);
        OsHelperWin::getInstance()->addKeyHookListener(
            name, [self](int message, int key, Qt::KeyboardModifiers modifiers) {
                return self ? self->handleKey(message, key, static_cast<int>(modifiers)) : false;
            });
        m_registered = true;
    } catch (...) {
        QLOG_FATAL() << "Exception Happen!!";
    }
}

void SystemMsgListener::stopListen()
{
    using SystemMsgListenerImpl::onGuiThread;
    m_stopped = true;
    if (!m_registered.exchange(false))
        return;
    const QString name = hookName();
    onGuiThread([name] { OsHelperWin::getInstance()->removeKeyHookListener(name); });
}

bool SystemMsgListener::handleKey(int message, int key, int modifiers)
{
    using namespace SystemMsgListenerImpl;
    const qint64 now = m_clock();
    bool combo = false;
    const bool letter = isLetter(key);

    if (letter) {
        combo = heldCount(modifiers) == 3;
        if (message == WmKeyDown) {
            m_lastStatus = IDeviceLogic::Press_On;
            m_pressTime = now;
            m_savedModifiers = modifiers;
        } else if (message == WmKeyUp && key == m_lastKey) {
            m_lastStatus = IDeviceLogic::Press_Off;
            if (now - m_pressTime < ComboWindowMs && heldCount(m_savedModifiers | modifiers) >= 2) {
                combo = true;
                modifiers = ComboModifiers;
            }
            m_savedModifiers = 0;
        }
        m_lastKey = key;
        m_lastMessage = message;
    }
    if ((key == 0x31 || key == 0x32) && (modifiers & Ctrl))
        combo = true;

    // Only the keys this device acts on go further, and only they are logged: the hook sees
    // every key typed on the desktop.
    if (!MouseKeys::vkToQtKeyMap().contains(key) && !combo && key != KeyB)
        return false;
    QLOG_DEBUG() << "system key" << QStringLiteral("0x%1").arg(key, 4, 16, QLatin1Char('0'))
                 << (message == WmKeyDown ? "down"
                     : message == WmKeyUp ? "up"
                                          : "other")
                 << "modifier :" << modifiers;

    DeviceContext *ctx = context();
    IDeviceLogic *logic = ctx ? ctx->logic : nullptr;
    const DeviceHardwareInfo *device = ctx ? ctx->device : nullptr;
    IDeviceLogic::DeviceKeyEvent event;
    event.clickCount = 1;
    event.clickInterval = 0;
    event.key = key;
    event.modifiers = modifiers;
    event.pressStatus = IDeviceLogic::Press_Click;
    event.source = 1;

    if (((combo && letter) || key == KeyB) && m_lastStatus == IDeviceLogic::Press_Off) {
        QLOG_DEBUG() << QStringLiteral("ai clicked 0x%1").arg(key, 4, 16, QLatin1Char('0'));
        if (logic)
            logic->resolveSystemKey(event);
        m_lastStatus = event.pressStatus;
        return false;
    }

    if (message == WmKeyDown) {
        if (key == m_lastKey && m_lastMessage == WmKeyDown && m_lastStatus != IDeviceLogic::Press_On) {
            event.pressStatus = IDeviceLogic::Press_On;
            m_lastStatus = IDeviceLogic::Press_On;
            if (isReleaseReceiver(device)) {
                if (logic)
                    logic->resolveSystemKeyRelease(event);
            } else {
                if (logic)
                    logic->resolveKey(event);
                m_clickCount = 0;
            }
        }
    } else if (message == WmKeyUp) {
        if (key == m_lastKey && m_lastStatus != IDeviceLogic::Press_On) {
            if (m_lastReleasedKey == key && m_clickCount != 0) {
                ++m_clickCount;
                event.clickInterval = static_cast<int>(now - m_pressTime);
            } else {
                m_clickCount = 1;
            }
            m_pressTime = now;
            event.clickCount = m_clickCount;
            bool finished = false;
            if (logic)
                finished = device && device->model == Model502 ? logic->handleCombineKey(event)
                                                               : logic->resolveKey(event);
            if (finished)
                m_clickCount = 0;
            m_lastReleasedKey = key;
            m_lastStatus = IDeviceLogic::Press_Click;
        } else if (m_lastStatus == IDeviceLogic::Press_On) {
            event.pressStatus = IDeviceLogic::Press_Off;
            m_lastStatus = IDeviceLogic::Press_Off;
            if (logic)
                logic->resolveKey(event);
        }
        if (isReleaseReceiver(device)) {
            event.pressStatus = IDeviceLogic::Press_Off;
            if (logic)
                logic->resolveSystemKeyRelease(event);
        }
    }
    m_lastKey = key;
    m_lastMessage = message;
    return false;
}
