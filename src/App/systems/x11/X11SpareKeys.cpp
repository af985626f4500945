#include "X11SpareKeys.h"

#include "QsLog.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

X11SpareKeys &X11SpareKeys::instance()
{
    static X11SpareKeys keys;
    return keys;
}

QVector<int> X11SpareKeys::keycodesWithoutSymbols(_XDisplay *display)
{
    QVector<int> keycodes;
    int minKeycode = 0, maxKeycode = 0;
    XDisplayKeycodes(display, &minKeycode, &maxKeycode);
    int perKeycode = 0;
    KeySym *map = XGetKeyboardMapping(display, static_cast<KeyCode>(minKeycode), maxKeycode - minKeycode + 1,
                                      &perKeycode);
    if (!map)
        return keycodes;
    // The codes no keyboard sends come first.
    for (int code = maxKeycode; code >= minKeycode; --code) {
        bool empty = true;
        for (int i = 0; i < perKeycode; ++i)
            empty = empty && map[(code - minKeycode) * perKeycode + i] == NoSymbol;
        if (empty)
            keycodes << code;
    }
    XFree(map);
    return keycodes;
}

void X11SpareKeys::attach(_XDisplay *display)
{
    QMutexLocker locker(&m_mutex);
    ++m_attached;
    if (m_found || !display)
        return;
    QVector<int> keycodes = keycodesWithoutSymbols(display);
    if (keycodes.size() > 1)
        m_blank = keycodes.takeLast();
    for (int keycode : keycodes)
        m_spares.append(Spare{keycode, 0, 0, 0, false});
    m_found = true;
    QLOG_DEBUG() << "spare key codes:" << m_spares.size();
}

void X11SpareKeys::detach(_XDisplay *display)
{
    QMutexLocker locker(&m_mutex);
    if (m_attached > 0 && --m_attached == 0 && display)
        restore(display);
}

bool X11SpareKeys::isSpare(int keycode) const
{
    QMutexLocker locker(&m_mutex);
    for (const Spare &spare : m_spares) {
        if (spare.keycode == keycode)
            return true;
    }
    return false;
}

int X11SpareKeys::blankKeycode() const
{
    QMutexLocker locker(&m_mutex);
    return m_blank;
}

int X11SpareKeys::acquire(_XDisplay *display, unsigned long keysym)
{
    QMutexLocker locker(&m_mutex);
    KeySym lower = NoSymbol, upper = NoSymbol;
    XConvertCase(keysym, &lower, &upper);
    for (Spare &spare : m_spares) {
        if (spare.lower == lower && spare.upper == upper) {
            spare.mark = m_marksSent;
            spare.used = true;
            return spare.keycode;
        }
    }
    // A spare never used first, else the read one used longest ago.
    Spare *chosen = nullptr;
    for (Spare &spare : m_spares) {
        if (!spare.used) {
            chosen = &spare;
            break;
        }
        if (spare.mark < m_marksRead && (!chosen || spare.mark < chosen->mark))
            chosen = &spare;
    }
    if (!chosen)
        return 0;

    // The events typed so far reach the server before the key changes meaning.
    XSync(display, False);
    KeySym symbols[2] = {lower, upper};
    XChangeKeyboardMapping(display, chosen->keycode, 2, symbols, 1);
    XSync(display, False);
    chosen->lower = lower;
    chosen->upper = upper;
    chosen->mark = m_marksSent;
    chosen->used = true;
    return chosen->keycode;
}

void X11SpareKeys::markSent()
{
    QMutexLocker locker(&m_mutex);
    ++m_marksSent;
}

void X11SpareKeys::markRead()
{
    QMutexLocker locker(&m_mutex);
    m_marksRead = m_marksSent;
}

void X11SpareKeys::restore(_XDisplay *display)
{
    XSync(display, False);
    for (Spare &spare : m_spares) {
        if (!spare.lower)
            continue;
        KeySym none[2] = {NoSymbol, NoSymbol};
        XChangeKeyboardMapping(display, spare.keycode, 2, none, 1);
        spare = Spare{spare.keycode, 0, 0, 0, false};
    }
    XSync(display, False);
}
