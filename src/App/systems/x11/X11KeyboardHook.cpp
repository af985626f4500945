#include "X11KeyboardHook.h"
#include <functional>

#include "X11InputRecorder.h"
#include "X11KeyMap.h"

#include "QsLog.h"

#include <QSocketNotifier>

#include <X11/Xlib.h>
#include <X11/keysym.h>

namespace X11KeyboardHookDetail {

constexpr int kCtrl = 0x11;
constexpr int kShift = 0x10;
constexpr int kAlt = 0x12;
constexpr int kF10 = 0x79;

int ignoreXError(Display *, XErrorEvent *)
{
    return 0;
}

// The modifier mask that holds the key of the symbol (Mod1 for Alt on most keyboards), 0 when none.
unsigned int modifierMaskOf(Display *display, KeySym keysym)
{
    const KeyCode keycode = XKeysymToKeycode(display, keysym);
    if (keycode == 0)
        return 0;
    XModifierKeymap *map = XGetModifierMapping(display);
    if (!map)
        return 0;
    unsigned int mask = 0;
    for (int modifier = 0; modifier < 8 && mask == 0; ++modifier) {
        for (int k = 0; k < map->max_keypermod; ++k) {
            if (map->modifiermap[modifier * map->max_keypermod + k] == keycode) {
                mask = 1u << modifier;
                break;
            }
        }
    }
    XFreeModifiermap(map);
    return mask;
}

// The masks of the withheld combinations: Ctrl+Shift+Alt, with and without Caps Lock and Num Lock.
QList<unsigned int> grabMasks(Display *display)
{
    unsigned int alt = modifierMaskOf(display, XK_Alt_L);
    if (alt == 0)
        alt = Mod1Mask;
    const unsigned int numLock = modifierMaskOf(display, XK_Num_Lock);
    const unsigned int base = ControlMask | ShiftMask | alt;
    QList<unsigned int> masks{base, base | LockMask};
    if (numLock != 0 && numLock != alt)
        masks << (base | numLock) << (base | numLock | LockMask);
    return masks;
}

} // namespace X11KeyboardHookDetail

using namespace X11KeyboardHookDetail;

X11KeyboardHook &X11KeyboardHook::instance()
{
    // Never destroyed: the OS helper's destruction at exit still removes the listeners through it.
    static X11KeyboardHook *hook = new X11KeyboardHook;
    return *hook;
}

X11KeyboardHook::~X11KeyboardHook()
{
    uninstall();
    delete m_recorder;
}

const QList<int> &X11KeyboardHook::withheldKeys()
{
    static const QList<int> keys{0x5A, 0x58, 0x47, 0x41, 0x50, 0x59, 0x55, 0x56, 0x42};
    return keys;
}

bool X11KeyboardHook::isInstalled() const
{
    return m_recorder && m_recorder->isRunning();
}

void X11KeyboardHook::addListener(const QString &name, const KeyHookCallback &callback)
{
    try {
        install();
        m_listeners.insert(name, callback);
    } catch (...) {
        QLOG_FATAL() << "Exception Happen!!";
    }
}

void X11KeyboardHook::removeListener(const QString &name)
{
    try {
        if (name.isEmpty())
            m_listeners.clear();
        else
            m_listeners.remove(name);
        if (m_listeners.isEmpty())
            uninstall();
    } catch (...) {
        QLOG_FATAL() << "Exception Happen!!";
    }
}

void X11KeyboardHook::setPaused(bool paused)
{
    m_paused = paused;
    if (!isInstalled())
        return;
    if (paused)
        ungrabKeys();
    else
        grabKeys();
}

void X11KeyboardHook::install()
{
    if (isInstalled())
        return;
    if (!m_recorder) {
        m_recorder = new X11InputRecorder(KeyPress, KeyRelease,
                                          [this](int type, int detail) { handleEvent(type, detail); });
    }
    const X11InputRecorder::StartError error = m_recorder->start();
    if (error != X11InputRecorder::NoError) {
        QLOG_WARN() << "Keyboard hook not installed, error" << int(error);
        return;
    }
    for (int keycode = 0; keycode < 256; ++keycode)
        m_virtualKeys[keycode] = X11KeyMap::virtualKeyFromKeycode(m_recorder->display(), keycode);
    seedKeyState();

    m_grabDisplay = XOpenDisplay(nullptr);
    if (m_grabDisplay) {
        m_grabNotifier = new QSocketNotifier(ConnectionNumber(m_grabDisplay), QSocketNotifier::Read);
        QObject::connect(m_grabNotifier, &QSocketNotifier::activated, [this] { drainGrabEvents(); });
        if (!m_paused)
            grabKeys();
    }
}

void X11KeyboardHook::uninstall()
{
    ungrabKeys();
    delete m_grabNotifier;
    m_grabNotifier = nullptr;
    if (m_grabDisplay) {
        XCloseDisplay(m_grabDisplay);
        m_grabDisplay = nullptr;
    }
    if (m_recorder)
        m_recorder->stop();
    m_pressed.reset();
}

void X11KeyboardHook::forEachWithheldKey(const std::function<void(int keycode, unsigned int mask)> &apply)
{
    Display *display = m_grabDisplay;
    const QList<unsigned int> masks = grabMasks(display);
    // A combination that another client holds already fails with BadAccess; it stays with that client.
    XSync(display, False);
    auto previous = XSetErrorHandler(ignoreXError);
    for (int virtualKey : withheldKeys()) {
        const int keycode = X11KeyMap::keycodeFromVirtualKey(display, virtualKey);
        if (keycode == 0)
            continue;
        for (unsigned int mask : masks)
            apply(keycode, mask);
    }
    XSync(display, False);
    XSetErrorHandler(previous);
}

void X11KeyboardHook::grabKeys()
{
    if (!m_grabDisplay || m_grabbed)
        return;
    const Window root = DefaultRootWindow(m_grabDisplay);
    forEachWithheldKey([this, root](int keycode, unsigned int mask) {
        XGrabKey(m_grabDisplay, keycode, mask, root, False, GrabModeAsync, GrabModeAsync);
    });
    m_grabbed = true;
}

void X11KeyboardHook::ungrabKeys()
{
    if (!m_grabDisplay || !m_grabbed)
        return;
    const Window root = DefaultRootWindow(m_grabDisplay);
    forEachWithheldKey(
        [this, root](int keycode, unsigned int mask) { XUngrabKey(m_grabDisplay, keycode, mask, root); });
    m_grabbed = false;
}

void X11KeyboardHook::drainGrabEvents()
{
    // The grabbed key events are only withheld; what counts reaches the listeners through the recorder.
    if (!m_grabDisplay)
        return;
    while (XPending(m_grabDisplay) > 0) {
        XEvent event;
        XNextEvent(m_grabDisplay, &event);
    }
}

void X11KeyboardHook::seedKeyState()
{
    m_pressed.reset();
    char keys[32] = {};
    XQueryKeymap(m_recorder->display(), keys);
    for (int keycode = 0; keycode < 256; ++keycode) {
        if (keys[keycode / 8] & (1 << (keycode % 8)))
            m_pressed.set(size_t(keycode));
    }
}

bool X11KeyboardHook::isDown(int virtualKey) const
{
    for (int keycode = 8; keycode < 256; ++keycode) {
        if (!m_pressed.test(size_t(keycode)))
            continue;
        const int vk = m_virtualKeys[keycode];
        switch (virtualKey) {
        case kCtrl:
            if (vk == 0xA2 || vk == 0xA3)
                return true;
            break;
        case kShift:
            if (vk == 0xA0 || vk == 0xA1)
                return true;
            break;
        case kAlt:
            if (vk == 0xA4 || vk == 0xA5)
                return true;
            break;
        default:
            if (vk == virtualKey)
                return true;
        }
    }
    return false;
}

void X11KeyboardHook::handleEvent(int type, int keycode)
{
    if (keycode < 0 || keycode > 255)
        return;
    const bool keyDown = type == KeyPress;
    if (!m_paused) {
        try {
            // The modifier state is the one before this event, as the desktop saw it.
            const int virtualKey = m_virtualKeys[keycode];
            const bool ctrl = isDown(kCtrl);
            const bool shift = isDown(kShift);
            const bool alt = isDown(kAlt);
            const bool isAltKey = virtualKey == 0xA4 || virtualKey == 0xA5;
            const bool system = ((alt || isAltKey) && !ctrl) || virtualKey == kF10;
            int message;
            if (keyDown)
                message = system ? KeyHookMessage::SysKeyDown : KeyHookMessage::KeyDown;
            else
                message = system ? KeyHookMessage::SysKeyUp : KeyHookMessage::KeyUp;
            Qt::KeyboardModifiers modifiers;
            if (ctrl)
                modifiers |= Qt::ControlModifier;
            if (alt)
                modifiers |= Qt::AltModifier;
            if (shift)
                modifiers |= Qt::ShiftModifier;

            // A listener may add or remove listeners; that takes effect from the next event.
            const QMap<QString, KeyHookCallback> snapshot = m_listeners;
            for (auto it = snapshot.cbegin(); it != snapshot.cend(); ++it) {
                const KeyHookCallback callback = it.value();
                if (callback)
                    callback(message, virtualKey, modifiers);
            }
        } catch (...) {
            QLOG_FATAL() << "Exception Happen!!";
        }
    }
    m_pressed.set(size_t(keycode), keyDown);
}
