#include "MouseEventHelper.h"

#include "x11/X11InputRecorder.h"

#include "QsLog.h"

#include <QCoreApplication>
#include <QDebug>

#include <X11/Xlib.h>

namespace MouseEventHelperDetail {
// X reports a wheel notch as a press and release of button 4 (forward) or 5 (back);
// 6 and 7 are the horizontal wheel.
constexpr int kLeftButton = 1;
constexpr int kWheelForward = 4;
constexpr int kWheelBack = 5;
} // namespace MouseEventHelperDetail

std::map<QString, std::function<void()>> MouseEventHelper::handlers;

MouseEventHelper *MouseEventHelper::getInstance()
{
    static MouseEventHelper *helper = new MouseEventHelper(QCoreApplication::instance());
    return helper;
}

MouseEventHelper::MouseEventHelper(QObject *parent) : QObject(parent) {}

MouseEventHelper::~MouseEventHelper()
{
    uninstallHook();
    registered = false;
}

bool MouseEventHelper::isHookInstalled() const
{
    return hook && hook->isRunning();
}

void MouseEventHelper::registerEvents()
{
    try {
        registered = true;
        QLOG_DEBUG() << "MouseEventHelper::registerEvents()";
        installHook();
        registerHandler(QStringLiteral("LButton_WheelUp"), [this] {
            QLOG_DEBUG() << "LButton_WheelUp";
            QMetaObject::invokeMethod(this, "leftButtonScrollUpFromHook", Qt::QueuedConnection);
        });
        registerHandler(QStringLiteral("LButton_WheelDown"), [this] {
            QLOG_DEBUG() << "LButton_WheelDown";
            QMetaObject::invokeMethod(this, "leftButtonScrollDownFromHook", Qt::QueuedConnection);
        });
    } catch (...) {
        QLOG_FATAL() << "Exception Happen!!";
    }
}

bool MouseEventHelper::installHook()
{
    if (isHookInstalled())
        return true;
    if (!hook) {
        using namespace MouseEventHelperDetail;
        hook = new X11InputRecorder(
            ButtonPress, ButtonRelease, [this](int type, int button) { mouseProc(type, button); }, this);
    }
    const X11InputRecorder::StartError error = hook->start();
    if (error != X11InputRecorder::NoError) {
        qDebug().noquote() << QStringLiteral("全局鼠标钩子注册失败 code = ") + QString::number(int(error));
        return false;
    }
    // Pick up a left button already held when the hook starts.
    Window root = 0;
    Window child = 0;
    int rootX = 0;
    int rootY = 0;
    int winX = 0;
    int winY = 0;
    unsigned int mask = 0;
    Display *display = hook->display();
    leftButtonDown = XQueryPointer(display, DefaultRootWindow(display), &root, &child, &rootX, &rootY, &winX,
                                   &winY, &mask) &&
                     (mask & Button1Mask);
    qDebug().noquote() << QStringLiteral("全局鼠标钩子注册成功");
    return true;
}

void MouseEventHelper::registerHandler(const QString &name, std::function<void()> handler)
{
    handlers[name] = std::move(handler);
}

void MouseEventHelper::unregisterEvents()
{
    registered = false;
    uninstallHook();
}

void MouseEventHelper::uninstallHook()
{
    if (hook)
        hook->stop();
    leftButtonDown = false;
}

void MouseEventHelper::mouseProc(int type, int button)
{
    using namespace MouseEventHelperDetail;
    try {
        if (button == kLeftButton) {
            leftButtonDown = type == ButtonPress;
            return;
        }
        if (type != ButtonPress || !leftButtonDown)
            return;
        const char *name = nullptr;
        if (button == kWheelForward)
            name = "LButton_WheelUp";
        else if (button == kWheelBack)
            name = "LButton_WheelDown";
        if (!name)
            return;
        const auto it = handlers.find(QString::fromLatin1(name));
        if (it != handlers.end() && it->second)
            it->second();
    } catch (...) {
        QLOG_FATAL() << "Exception Happen!!";
    }
}

void MouseEventHelper::leftButtonScrollUpFromHook()
{
    QLOG_DEBUG() << "MouseEventHelper::leftButtonScrollUp from mouse hook thread signals";
    emit leftButtonScrollUp();
}

void MouseEventHelper::leftButtonScrollDownFromHook()
{
    QLOG_DEBUG() << "MouseEventHelper::leftButtonScrollDown from mouse hook thread signals";
    emit leftButtonScrollDown();
}
