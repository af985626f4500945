#include "X11KeyInjector.h"
#include "X11KeyMap.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace {

constexpr int kVkBack = 0x08;
constexpr int kVkShift = 0x10;
constexpr int kMaxSpares = 16;

// The key symbol of a code point: Latin-1 symbols equal their code point, the others are
// 0x1000000 + code point.
unsigned long keysymOf(uint codePoint)
{
    if (codePoint == '\n' || codePoint == '\r')
        return XK_Return;
    if (codePoint == '\t')
        return XK_Tab;
    if ((codePoint >= 0x20 && codePoint <= 0x7E) || (codePoint >= 0xA0 && codePoint <= 0xFF))
        return codePoint;
    return 0x1000000UL + codePoint;
}

} // namespace

X11KeyInjector::X11KeyInjector()
{
    m_display = XOpenDisplay(nullptr);
    if (!m_display)
        return;
    int event = 0, error = 0, major = 0, minor = 0;
    if (!XTestQueryExtension(m_display, &event, &error, &major, &minor)) {
        XCloseDisplay(m_display);
        m_display = nullptr;
        return;
    }
    m_shiftKeycode = X11KeyMap::keycodeFromVirtualKey(m_display, kVkShift);

    // Spare key codes: those without any symbol, from the top of the range down.
    int minKeycode = 0, maxKeycode = 0;
    XDisplayKeycodes(m_display, &minKeycode, &maxKeycode);
    int perKeycode = 0;
    KeySym *map = XGetKeyboardMapping(m_display, static_cast<KeyCode>(minKeycode),
                                      maxKeycode - minKeycode + 1, &perKeycode);
    if (map) {
        for (int code = maxKeycode; code >= minKeycode && m_spares.size() < kMaxSpares; --code) {
            bool empty = true;
            for (int i = 0; i < perKeycode; ++i)
                empty = empty && map[(code - minKeycode) * perKeycode + i] == NoSymbol;
            if (empty)
                m_spares << code;
        }
        XFree(map);
    }
    m_bound.fill(false, m_spares.size());
}

X11KeyInjector::~X11KeyInjector()
{
    if (!m_display)
        return;
    restoreSpares();
    XCloseDisplay(m_display);
}

int X11KeyInjector::sendVirtualKeys(const QVector<KeyEvent> &events)
{
    if (!m_display)
        return 0;
    int sent = 0;
    for (const KeyEvent &event : events) {
        const int keycode = X11KeyMap::keycodeFromVirtualKey(m_display, event.virtualKey);
        if (keycode && XTestFakeKeyEvent(m_display, static_cast<unsigned>(keycode), event.press, CurrentTime))
            ++sent;
    }
    XFlush(m_display);
    return sent;
}

int X11KeyInjector::sendBackspaces(int count)
{
    QVector<KeyEvent> events;
    for (int i = 0; i < count; ++i)
        events << KeyEvent{kVkBack, true} << KeyEvent{kVkBack, false};
    return sendVirtualKeys(events);
}

int X11KeyInjector::typeText(const QString &text)
{
    if (!m_display)
        return 0;
    int sent = 0;
    for (uint codePoint : text.toUcs4())
        sent += typeCodePoint(codePoint);
    XSync(m_display, False);
    return sent;
}

int X11KeyInjector::typeCodePoint(uint codePoint)
{
    const unsigned long keysym = keysymOf(codePoint);
    const KeyCode keycode = XKeysymToKeycode(m_display, keysym);
    if (keycode) {
        // Only the first two levels are reachable without knowing the modifier layout.
        if (XkbKeycodeToKeysym(m_display, keycode, 0, 0) == keysym)
            return pressRelease(keycode, false);
        if (m_shiftKeycode && XkbKeycodeToKeysym(m_display, keycode, 0, 1) == keysym)
            return pressRelease(keycode, true);
    }
    const int spare = bindSpare(keysym);
    return spare ? pressRelease(spare, false) : 0;
}

int X11KeyInjector::pressRelease(int keycode, bool shift)
{
    int sent = 0;
    if (shift)
        XTestFakeKeyEvent(m_display, static_cast<unsigned>(m_shiftKeycode), True, CurrentTime);
    sent += XTestFakeKeyEvent(m_display, static_cast<unsigned>(keycode), True, CurrentTime) ? 1 : 0;
    sent += XTestFakeKeyEvent(m_display, static_cast<unsigned>(keycode), False, CurrentTime) ? 1 : 0;
    if (shift)
        XTestFakeKeyEvent(m_display, static_cast<unsigned>(m_shiftKeycode), False, CurrentTime);
    return sent;
}

int X11KeyInjector::bindSpare(unsigned long keysym)
{
    if (m_spares.isEmpty())
        return 0;
    const int index = m_nextSpare;
    m_nextSpare = (m_nextSpare + 1) % m_spares.size();
    const int keycode = m_spares[index];
    // The events typed on this key code so far reach the server before it changes meaning;
    // the other spares keep their symbols, so a client that reads its map late still finds them.
    XSync(m_display, False);
    KeySym symbols[2] = {keysym, keysym};
    XChangeKeyboardMapping(m_display, keycode, 2, symbols, 1);
    XSync(m_display, False);
    m_bound[index] = true;
    return keycode;
}

void X11KeyInjector::restoreSpares()
{
    XSync(m_display, False);
    for (int i = 0; i < m_spares.size(); ++i) {
        if (!m_bound[i])
            continue;
        KeySym none[2] = {NoSymbol, NoSymbol};
        XChangeKeyboardMapping(m_display, m_spares[i], 2, none, 1);
        m_bound[i] = false;
    }
    XSync(m_display, False);
}
