#pragma once

#include <QMutex>
#include <QVector>

struct _XDisplay;

// The spare key codes of the display (those without any symbol), shared by every key injector
// of the process: characters the key map lacks are typed on a spare bound to their symbol.
//
// A client translates a key event with the key map it holds when it reads the event, so a spare
// is never bound to another symbol while presses typed on it may still be unread. No clock
// tells that: a paste does. Each simulated Ctrl+V is a read mark; once the receiver fetched the
// clipboard for it, it has read every key typed before it, and the spares last pressed before
// that mark may be bound again. The spares bound are restored when the last injector detaches.
// Thread-safe.
class X11SpareKeys
{
public:
    static X11SpareKeys &instance();
    // The key codes of the display without any symbol, from the top of the range down.
    static QVector<int> keycodesWithoutSymbols(_XDisplay *display);

    // An injector's display connection; the first finds the spares.
    void attach(_XDisplay *display);
    // The last one restores the spares bound, through its connection.
    void detach(_XDisplay *display);

    bool isSpare(int keycode) const;
    // A key code kept without symbol, 0 when there is none: pressing it types nothing.
    int blankKeycode() const;
    // A spare carrying the symbol, bound through the display when needed (a cased symbol is
    // bound with its lower and upper case); 0 when every spare may still have unread presses.
    int acquire(_XDisplay *display, unsigned long keysym);

    // A Ctrl+V went out, after every key typed so far.
    void markSent();
    // The receiver fetched the clipboard: it has read up to the last Ctrl+V sent.
    void markRead();

private:
    struct Spare
    {
        int keycode = 0;
        unsigned long lower = 0; // 0: no symbol bound
        unsigned long upper = 0;
        qint64 mark = 0; // the marks sent before its last press
        bool used = false;
    };

    void restore(_XDisplay *display);

    mutable QMutex m_mutex;
    QVector<Spare> m_spares;
    qint64 m_marksSent = 0;
    qint64 m_marksRead = 0;
    bool m_found = false;
    int m_blank = 0;
    int m_attached = 0;
};
