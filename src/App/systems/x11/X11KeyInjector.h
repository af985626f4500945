#pragma once

#include <QString>
#include <QVector>

struct _XDisplay;

// Injects key events into the X server (XTest), as if they came from the keyboard: virtual-key
// strokes, Unicode text, Backspace, Enter and Ctrl+V. Each call reports how many key events the
// server accepted. Has its own display connection; used on one thread.
class X11KeyInjector
{
public:
    struct KeyEvent
    {
        int virtualKey;
        bool press;
    };

    X11KeyInjector();
    ~X11KeyInjector();
    X11KeyInjector(const X11KeyInjector &) = delete;
    X11KeyInjector &operator=(const X11KeyInjector &) = delete;

    // False when no X display could be opened.
    bool isAvailable() const { return m_display != nullptr; }

    // Sends the events in order; the number accepted (0 for a key the keyboard lacks).
    int sendVirtualKeys(const QVector<KeyEvent> &events);
    // count Backspace press/release pairs; the number of events accepted (2 per stroke).
    int sendBackspaces(int count);
    // Types the text, one press/release pair per code point; the number of events accepted.
    // Characters the keyboard map lacks are typed on spare key codes bound to their symbol.
    int typeText(const QString &text);

private:
    int typeCodePoint(uint codePoint);
    int pressRelease(int keycode, bool shift);
    int bindSpare(unsigned long keysym);
    void restoreSpares();

    _XDisplay *m_display = nullptr;
    int m_shiftKeycode = 0;
    QVector<int> m_spares; // key codes without symbols, for characters the map lacks
    QVector<bool> m_bound; // which spares carry a symbol now
    int m_nextSpare = 0;
};
