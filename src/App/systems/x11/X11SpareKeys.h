#pragma once

#include <QMutex>
#include <QVector>

#include <functional>

struct _XDisplay;

// The spare key codes of the display (those without any symbol), shared by every key injector
// of the process: characters the key map lacks are typed on a spare bound to their symbol.
//
// A client translates a key event with the key map it holds when it reads the event, so a spare
// is never bound to another symbol while presses typed on it may still be unread: only once
// ReadMs have passed since its last use. The spares bound are restored when the last injector
// detaches. Thread-safe.
class X11SpareKeys
{
public:
    using Clock = std::function<qint64()>; // milliseconds, monotonic
    static constexpr int ReadMs = 1000;

    struct Grant
    {
        int keycode = 0; // 0: every spare may still have unread presses
        int waitMs = 0;  // without a spare: until one may be bound again
    };

    static X11SpareKeys &instance();
    // The key codes of the display without any symbol, from the top of the range down.
    static QVector<int> keycodesWithoutSymbols(_XDisplay *display);

    // The clock of the read delay (tests); an empty clock restores the monotonic clock.
    void setClock(Clock clock);

    // An injector's display connection; the first finds the spares.
    void attach(_XDisplay *display);
    // The last one restores the spares bound, through its connection.
    void detach(_XDisplay *display);

    bool isSpare(int keycode) const;
    // A key code kept without symbol, 0 when there is none: pressing it types nothing.
    int blankKeycode() const;
    // A spare carrying the symbol, bound through the display when needed (a cased symbol is
    // bound with its lower and upper case). Counts as used now.
    Grant acquire(_XDisplay *display, unsigned long keysym);

private:
    struct Spare
    {
        int keycode = 0;
        unsigned long lower = 0; // 0: no symbol bound
        unsigned long upper = 0;
        qint64 lastUse = 0;
        bool used = false;
    };

    qint64 now() const;
    void restore(_XDisplay *display);

    mutable QMutex m_mutex;
    Clock m_clock;
    QVector<Spare> m_spares;
    bool m_found = false;
    int m_blank = 0;
    int m_attached = 0;
};
