#include "X11KeyInjector.h"
#include "X11KeyMap.h"
#include "X11SpareKeys.h"

#include "QsLog.h"

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace {

constexpr int kVkBack = 0x08;
constexpr int kVkShift = 0x10;
constexpr int kVkV = 0x56;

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

X11KeyInjector::X11KeyInjector() : m_life(std::make_unique<QObject>())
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
    X11SpareKeys::instance().attach(m_display);
    // A real modifier no key sets: Mod1 .. Mod5.
    if (XModifierKeymap *modifiers = XGetModifierMapping(m_display)) {
        for (int mod = Mod1MapIndex; mod <= Mod5MapIndex && !m_syncModifier; ++mod) {
            bool used = false;
            for (int i = 0; i < modifiers->max_keypermod; ++i)
                used = used || modifiers->modifiermap[mod * modifiers->max_keypermod + i] != 0;
            if (!used)
                m_syncModifier = 1U << mod;
        }
        XFreeModifiermap(modifiers);
    }
}

X11KeyInjector::~X11KeyInjector()
{
    if (!m_display)
        return;
    if (!m_waiting.isEmpty())
        QLOG_WARN() << "key injector closed with" << m_waiting.size()
                    << "steps still waiting for a spare key";
    X11SpareKeys::instance().detach(m_display);
    if (m_keyboard)
        XkbFreeKeyboard(m_keyboard, 0, True);
    XCloseDisplay(m_display);
}

int X11KeyInjector::sendVirtualKeys(const QVector<KeyEvent> &events)
{
    return sendKeys(events, false);
}

int X11KeyInjector::sendKeys(const QVector<KeyEvent> &events, bool bare)
{
    if (!m_display)
        return 0;
    if (!m_pasteDue && !m_paster)
        resume();
    if (!isWaiting())
        return sendNow(events, bare);
    int known = 0;
    for (const KeyEvent &event : events)
        known += X11KeyMap::keycodeFromVirtualKey(m_display, event.virtualKey) ? 1 : 0;
    m_waiting.append(Waiting{events, {}, bare});
    return known;
}

QVector<int> X11KeyInjector::releaseHeldModifiers()
{
    QVector<int> released;
    if (!m_keyboard)
        m_keyboard = XkbGetMap(m_display, XkbAllClientInfoMask, XkbUseCoreKbd);
    if (!m_keyboard || !m_keyboard->map || !m_keyboard->map->modmap)
        return released;
    char keys[32] = {};
    XQueryKeymap(m_display, keys);
    for (int keycode = m_keyboard->min_key_code; keycode <= m_keyboard->max_key_code; ++keycode) {
        const unsigned modifiers = m_keyboard->map->modmap[keycode] & ~unsigned(LockMask);
        // A key this injector holds (the paste's Ctrl until the receiver has read it) is not the
        // user's.
        if (modifiers && (keys[keycode / 8] & (1 << (keycode % 8))) && !m_pressed.contains(keycode)) {
            XTestFakeKeyEvent(m_display, static_cast<unsigned>(keycode), False, CurrentTime);
            released << keycode;
        }
    }
    if (!released.isEmpty())
        QLOG_DEBUG() << "keys typed with" << released.size() << "held modifier keys released around them";
    return released;
}

void X11KeyInjector::restoreModifiers(const QVector<int> &keycodes)
{
    for (const int keycode : keycodes)
        XTestFakeKeyEvent(m_display, static_cast<unsigned>(keycode), True, CurrentTime);
}

int X11KeyInjector::sendNow(const QVector<KeyEvent> &events, bool bare)
{
    const QVector<int> held = bare ? releaseHeldModifiers() : QVector<int>();
    int sent = 0;
    for (const KeyEvent &event : events) {
        const int keycode = X11KeyMap::keycodeFromVirtualKey(m_display, event.virtualKey);
        if (keycode && XTestFakeKeyEvent(m_display, static_cast<unsigned>(keycode), event.press, CurrentTime)) {
            ++sent;
            if (event.press)
                m_pressed.insert(keycode);
            else
                m_pressed.remove(keycode);
        }
    }
    restoreModifiers(held);
    // The server has them before anything typed on another connection.
    XSync(m_display, False);
    return sent;
}

int X11KeyInjector::sendVirtualKeysNow(const QVector<KeyEvent> &events)
{
    return m_display ? sendNow(events, true) : 0;
}

int X11KeyInjector::sendBackspaces(int count)
{
    QVector<KeyEvent> events;
    for (int i = 0; i < count; ++i)
        events << KeyEvent{kVkBack, true} << KeyEvent{kVkBack, false};
    return sendKeys(events, true);
}

int X11KeyInjector::typeText(const QString &text)
{
    if (!m_display)
        return 0;
    const QVector<uint> codePoints = text.toUcs4();
    if (!m_pasteDue && !m_paster)
        resume();
    if (isWaiting()) {
        if (!codePoints.isEmpty())
            m_waiting.append(Waiting{{}, codePoints});
        return 2 * codePoints.size();
    }
    int next = 0;
    const int sent = typeNow(codePoints, &next);
    if (next < codePoints.size()) {
        pasteRest(codePoints.mid(next));
        return sent + 2 * (codePoints.size() - next);
    }
    return sent;
}

void X11KeyInjector::pasteRest(const QVector<uint> &text)
{
    if (!m_paster) {
        QLOG_WARN() << "every spare key may have unread presses and there is no paste route;" << text.size()
                    << "characters wait for the next typing";
        m_waiting.prepend(Waiting{{}, text});
        return;
    }
    QLOG_DEBUG() << "every spare key may have unread presses; the next" << text.size()
                 << "characters go by the clipboard";
    m_pasteDue = true;
    const QPointer<QObject> life = m_life.get();
    m_paster(QString::fromUcs4(text.constData(), text.size()), [this, life]() {
        if (!life)
            return;
        // Not inside the paster's own call.
        QTimer::singleShot(0, life.data(), [this]() {
            m_pasteDue = false;
            resume();
        });
    });
}

int X11KeyInjector::typeNow(const QVector<uint> &text, int *next)
{
    // The paste's V is on a key before the spares may all be taken by the text.
    if (m_paster && *next < text.size())
        X11KeyMap::keycodeFromVirtualKey(m_display, kVkV);
    readKeyboard();
    const QVector<int> held = *next < text.size() ? releaseHeldModifiers() : QVector<int>();
    if (*next < text.size()) {
        const int blank = X11SpareKeys::instance().blankKeycode();
        if (blank) {
            XTestFakeKeyEvent(m_display, static_cast<unsigned>(blank), True, CurrentTime);
            XTestFakeKeyEvent(m_display, static_cast<unsigned>(blank), False, CurrentTime);
        }
        syncReceivers();
    }
    int sent = 0;
    for (; *next < text.size(); ++*next) {
        bool noSpare = false;
        sent += typeCodePoint(text[*next], &noSpare);
        if (noSpare)
            break;
    }
    restoreModifiers(held);
    XSync(m_display, False);
    return sent;
}

// The key map, the active group and the locked modifiers as the server holds them now, and
// which key gives each symbol in that state.
void X11KeyInjector::readKeyboard()
{
    m_levels.clear();
    XkbStateRec state;
    if (XkbGetState(m_display, XkbUseCoreKbd, &state) == Success) {
        m_group = state.group;
        m_lockedMods = state.locked_mods;
    }
    if (m_keyboard)
        XkbFreeKeyboard(m_keyboard, 0, True);
    m_keyboard = XkbGetMap(m_display, XkbAllClientInfoMask, XkbUseCoreKbd);
    if (!m_keyboard)
        return;
    const X11SpareKeys &spares = X11SpareKeys::instance();
    // Without Shift first: a symbol on two levels is typed without it.
    for (const bool shift : {false, true}) {
        if (shift && !m_shiftKeycode)
            break;
        for (int keycode = m_keyboard->min_key_code; keycode <= m_keyboard->max_key_code; ++keycode) {
            if (spares.isSpare(keycode))
                continue;
            const unsigned long keysym = produced(keycode, shift);
            if (keysym != NoSymbol && !m_levels.contains(keysym))
                m_levels.insert(keysym, Level{keycode, shift});
        }
    }
}

// The symbol a client reads from the key, with or without Shift, in the active group and with
// the locked modifiers; a Caps Lock the key's type leaves unused turns it to upper case.
unsigned long X11KeyInjector::produced(int keycode, bool shift) const
{
    if (!m_keyboard)
        return NoSymbol;
    const unsigned mods = m_lockedMods | (shift ? ShiftMask : 0);
    unsigned consumed = 0;
    KeySym keysym = NoSymbol;
    if (!XkbTranslateKeyCode(m_keyboard, static_cast<KeyCode>(keycode), XkbBuildCoreState(mods, m_group),
                             &consumed, &keysym))
        return NoSymbol;
    if ((mods & LockMask) && !(consumed & LockMask)) {
        KeySym lower = NoSymbol, upper = NoSymbol;
        XConvertCase(keysym, &lower, &upper);
        keysym = upper;
    }
    return keysym;
}

bool X11KeyInjector::levelOf(int keycode, unsigned long keysym, Level *level) const
{
    for (const bool shift : {false, true}) {
        if (shift && !m_shiftKeycode)
            break;
        if (produced(keycode, shift) == keysym) {
            *level = Level{keycode, shift};
            return true;
        }
    }
    return false;
}

int X11KeyInjector::typeCodePoint(uint codePoint, bool *noSpare)
{
    const unsigned long keysym = keysymOf(codePoint);
    const auto found = m_levels.constFind(keysym);
    if (found != m_levels.constEnd())
        return pressRelease(found->keycode, found->shift);

    const int spare = X11SpareKeys::instance().acquire(m_display, keysym);
    if (!spare) {
        *noSpare = true;
        return 0;
    }
    Level level;
    if (!levelOf(spare, keysym, &level)) {
        // Bound since the map was read: read the map again.
        if (m_keyboard)
            XkbFreeKeyboard(m_keyboard, 0, True);
        m_keyboard = XkbGetMap(m_display, XkbAllClientInfoMask, XkbUseCoreKbd);
        syncReceivers();
        if (!levelOf(spare, keysym, &level)) {
            QLOG_WARN() << "no level of spare key" << spare << "gives the symbol; typed unshifted";
            level = Level{spare, false};
        }
    }
    return pressRelease(level.keycode, level.shift);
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

// A client that loads a changed key map (a spare bound, or the keyboard device switched to
// this one) may start over from an empty state, without the locks and the group, until the
// server reports the state again: a modifier no key uses is locked and released to make it.
void X11KeyInjector::syncReceivers()
{
    if (!m_syncModifier)
        return;
    // Left as it was found.
    const unsigned was = m_lockedMods & m_syncModifier;
    XkbLockModifiers(m_display, XkbUseCoreKbd, m_syncModifier, was ^ m_syncModifier);
    XkbLockModifiers(m_display, XkbUseCoreKbd, m_syncModifier, was);
}

void X11KeyInjector::resume()
{
    while (!m_pasteDue && !m_waiting.isEmpty()) {
        const Waiting first = m_waiting.takeFirst();
        if (!first.keys.isEmpty()) {
            sendNow(first.keys, first.bare);
            continue;
        }
        int next = 0;
        typeNow(first.text, &next);
        if (next < first.text.size()) {
            pasteRest(first.text.mid(next));
            if (!m_paster)
                return;
        }
    }
}
