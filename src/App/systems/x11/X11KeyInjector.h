#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QSet>
#include <QVector>

#include <functional>
#include <memory>

class QObject;
struct _XDisplay;
struct _XkbDesc;

// Injects key events into the X server (XTest), as if they came from the keyboard: virtual-key
// strokes, Unicode text, Backspace, Enter and Ctrl+V. Each call reports how many key events the
// server accepted. Has its own display connection; used on one thread.
//
// Text is typed for the keyboard's state: the active layout group and the locked modifiers
// (Caps Lock) decide which key and level give a character; modifier keys the user holds (Shift,
// Ctrl, Alt ...) are released around the typed keys, Backspace and Ctrl+V, and pressed again
// after them, so the text comes out as with none held. Characters the active group lacks
// are typed on the process's spare key codes (X11SpareKeys). From the first character no free
// spare can carry (every spare may still have unread presses), the rest of the text goes to the
// paster, whose Ctrl+V tells when the receiver has read the keys; every later call waits, in
// order, until that Ctrl+V is released. Without a paster the rest waits for the next call.
class X11KeyInjector
{
public:
    struct KeyEvent
    {
        int virtualKey;
        bool press;
    };
    // Pastes the text with a simulated Ctrl+V; pasted runs once the Ctrl+V was released or the
    // paste was given up, on the injector's thread.
    using Paster = std::function<void(const QString &text, std::function<void()> pasted)>;

    X11KeyInjector();
    ~X11KeyInjector();
    X11KeyInjector(const X11KeyInjector &) = delete;
    X11KeyInjector &operator=(const X11KeyInjector &) = delete;

    // False when no X display could be opened.
    bool isAvailable() const { return m_display != nullptr; }

    // Sends the events in order; the number accepted (0 for a key the keyboard lacks). Events
    // queued behind waiting text count as accepted when the keyboard has their keys.
    int sendVirtualKeys(const QVector<KeyEvent> &events);
    // Sends the events at once, ahead of waiting text (the paster's Ctrl+V).
    int sendVirtualKeysNow(const QVector<KeyEvent> &events);
    // count Backspace press/release pairs; the number of events accepted (2 per stroke).
    int sendBackspaces(int count);
    // Types the text, one press/release pair per code point (with Shift where the character
    // needs it); the number of events accepted, 2 per code point for text left waiting.
    int typeText(const QString &text);
    // Text or keys wait for a paste of the text the spares could not carry.
    bool isWaiting() const { return m_pasteDue || !m_waiting.isEmpty(); }

    void setPaster(Paster paster) { m_paster = std::move(paster); }

private:
    struct Level
    {
        int keycode = 0;
        bool shift = false;
    };
    // Keys or text that wait for the paste before them.
    struct Waiting
    {
        QVector<KeyEvent> keys;
        QVector<uint> text;
        bool bare = false; // the keys go without the modifiers held
    };

    // bare: with the modifier keys held now released around them (text, Backspace, Ctrl+V).
    int sendNow(const QVector<KeyEvent> &events, bool bare = false);
    int sendKeys(const QVector<KeyEvent> &events, bool bare);
    // Releases the modifier keys held now (Shift, Ctrl, Alt ..., not the locks), so that what
    // follows combines with none of them; their key codes, for restoreModifiers to press again.
    QVector<int> releaseHeldModifiers();
    void restoreModifiers(const QVector<int> &keycodes);
    // Types the code points from *next on; stops at one that must wait for a spare.
    int typeNow(const QVector<uint> &text, int *next);
    void readKeyboard();
    unsigned long produced(int keycode, bool shift) const;
    bool levelOf(int keycode, unsigned long keysym, Level *level) const;
    int typeCodePoint(uint codePoint, bool *noSpare);
    int pressRelease(int keycode, bool shift);
    void syncReceivers();
    // Hands the code points to the paster; later calls wait until it is done.
    void pasteRest(const QVector<uint> &text);
    void resume();

    _XDisplay *m_display = nullptr;
    int m_shiftKeycode = 0;
    unsigned m_syncModifier = 0;          // a modifier no key sets
    _XkbDesc *m_keyboard = nullptr;       // the key map, read at each typing
    unsigned m_group = 0;                 // the active layout group
    unsigned m_lockedMods = 0;            // Caps Lock, Num Lock ...
    QHash<unsigned long, Level> m_levels; // symbol -> key and Shift in the active group
    QList<Waiting> m_waiting;
    QSet<int> m_pressed; // key codes this injector pressed and has not released (a paste's Ctrl)
    bool m_pasteDue = false; // the paster's Ctrl+V is not released yet
    Paster m_paster;
    std::unique_ptr<QObject> m_life; // the paster's answer is dropped once it is gone
};
