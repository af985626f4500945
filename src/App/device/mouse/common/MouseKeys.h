#pragma once

#include <QHash>
#include <QKeySequence>
#include <QString>
#include <QVector>

#include <functional>

// The mouse's key vocabulary: the per-model remapping of reported key codes, the virtual-key
// codes that keyboard-hook shortcuts may use, shortcut matching and the M-key function cycle.
namespace MouseKeys {

// Key codes the mouse reports.
enum Key : int
{
    VoiceLongStart = 0x21,
    VoiceLongStop = 0x22,
    AiLongStart = 0x23,
    AiLongStop = 0x24,
    TranslationLongStart = 0x25,
    TranslationLongStop = 0x26,
    MLongStart = 0x27,
    MLongStop = 0x28,
    VoiceShortStart = 0x31,
    VoiceShortStop = 0x32,
    AiShort = 0x41,
    TranslationShort = 0x42,
    MShort = 0x43,
    MNext = 0x71,
    MPrevious = 0x72
};

// What a reported key becomes on a model.
struct Remapped
{
    enum Kind
    {
        Key,           // resolve `key`
        Drop,          // ignore the report
        LongPressDown, // the software long press decides (models 18 and 19, key 0x27)
        LongPressUp    // end of a software long press (models 18 and 19, key 0x28)
    };
    Kind kind;
    int key;
};

// The key after the model's remapping table. currentMKeyFunction is asked only for the AI
// short press of models 18 and 19, which is dropped while the M key runs typing, translation
// typing or voice search.
Remapped remap(int model, int key, const std::function<int()> &currentMKeyFunction);

// Models whose M key decides long and short presses in software.
bool hasSoftwareLongPress(int model);

// Virtual-key codes (Ctrl, F1 to F12) to Qt key values.
const QHash<int, int> &vkToQtKeyMap();

// The virtual-key code of a Qt key or modifier bit: vkToQtKeyMap read backwards, and the Alt
// (0x12) and Shift (0x10) modifier bits, which that map leaves out because the keyboard hook
// never acts on them. 0 for any other value.
int qtKeyToVirtualKey(int qtKey);

// Whether a shortcut setting (Qt's portable text form) matches the sequence, exactly or in
// part. A text that is empty or parses to no key matches nothing.
bool shortcutMatches(const QString &shortcutText, const QKeySequence &sequence);

// Follows the presses of a shortcut that may be a chord of up to four keys ("Ctrl+Q, Ctrl+W"):
// a press that completes the shortcut matches (and starts over), one that continues it is kept,
// any other starts over with itself. A modifier key's own press (Ctrl, Shift, Alt, Meta) changes
// nothing.
class ShortcutChord
{
public:
    // key: a Qt key combined with its modifiers.
    bool press(const QString &shortcutText, int key);
    void reset() { m_keys.clear(); }

private:
    QVector<int> m_keys;
};

// The next index of the M-key function cycle over the comma-separated function list: 0 from
// a negative index, else one forward or back, wrapping. False (index untouched) for an empty
// list.
bool cycleIndex(const QString &functions, int index, bool forward, int *newIndex);

} // namespace MouseKeys
