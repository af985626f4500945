#include "device/mouse/common/MouseKeys.h"

#include "device/DeviceEnums.h"

#include <QStringList>

namespace MouseKeys {

bool hasSoftwareLongPress(int model)
{
    return model == 18 || model == 19;
}

Remapped remap(int model, int key, const std::function<int()> &currentMKeyFunction)
{
    if (hasSoftwareLongPress(model)) {
        switch (key) {
        case 0x23:
            return {Remapped::Key, 0x27};
        case 0x24:
            return {Remapped::Key, 0x28};
        case 0x27:
            return {Remapped::LongPressDown, key};
        case 0x28:
            return {Remapped::LongPressUp, key};
        case 0x41: {
            const int function = currentMKeyFunction ? currentMKeyFunction() : -1;
            if (function == KA_Typing || function == KA_TranslationTyping || function == KA_VoiceSearch)
                return {Remapped::Drop, key};
            return {Remapped::Key, 0x28};
        }
        default:
            return {Remapped::Key, key};
        }
    }
    if (model == 265 || model == 281 || model == 295) {
        switch (key) {
        case 0x23:
            return {Remapped::Key, 0x27};
        case 0x24:
            return {Remapped::Key, 0x28};
        case 0x25:
            return {Remapped::Key, 0x23};
        case 0x26:
            return {Remapped::Key, 0x24};
        case 0x41:
            return {Remapped::Key, 0x43};
        case 0x42:
            return {Remapped::Key, 0x41};
        default:
            return {Remapped::Key, key};
        }
    }
    if (model == 280) {
        switch (key) {
        case 0x23:
            return {Remapped::Key, 0x27};
        case 0x24:
            return {Remapped::Key, 0x28};
        case 0x41:
            return {Remapped::Key, 0x43};
        default:
            return {Remapped::Key, key};
        }
    }
    if (model == 1056 || model == 1057) {
        switch (key) {
        case 0x23:
            return {Remapped::Key, 0x27};
        case 0x24:
            return {Remapped::Key, 0x28};
        case 0x27:
            return {Remapped::Key, 0x23};
        case 0x28:
            return {Remapped::Key, 0x24};
        case 0x41:
            return {Remapped::Key, 0x43};
        case 0x43:
            return {Remapped::Key, 0x41};
        default:
            return {Remapped::Key, key};
        }
    }
    return {Remapped::Key, key};
}

const QHash<int, int> &vkToQtKeyMap()
{
    static const QHash<int, int> map = [] {
        QHash<int, int> keys;
        keys.insert(0x11, Qt::ControlModifier);
        for (int i = 0; i < 12; ++i)
            keys.insert(0x70 + i, Qt::Key_F1 + i);
        return keys;
    }();
    return map;
}

int qtKeyToVirtualKey(int qtKey)
{
    static const QHash<int, int> map = [] {
        QHash<int, int> keys;
        const QHash<int, int> &forward = vkToQtKeyMap();
        for (auto it = forward.constBegin(); it != forward.constEnd(); ++it)
            keys.insert(it.value(), it.key());
        keys.insert(Qt::AltModifier, 0x12);
        keys.insert(Qt::ShiftModifier, 0x10);
        return keys;
    }();
    return map.value(qtKey, 0);
}

bool shortcutMatches(const QString &shortcutText, const QKeySequence &sequence)
{
    const QKeySequence shortcut = QKeySequence::fromString(shortcutText, QKeySequence::PortableText);
    if (shortcut.isEmpty())
        return false;
    return shortcut.matches(sequence) != QKeySequence::NoMatch;
}

bool ShortcutChord::press(const QString &shortcutText, int key)
{
    // A modifier's own key-down comes before each key it modifies: it neither continues nor ends
    // the chord.
    switch (key & ~int(Qt::KeyboardModifierMask)) {
    case Qt::Key_Control:
    case Qt::Key_Shift:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_Meta:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
        return false;
    default:
        break;
    }
    const QKeySequence shortcut = QKeySequence::fromString(shortcutText, QKeySequence::PortableText);
    if (shortcut.isEmpty()) {
        reset();
        return false;
    }
    const auto sequenceOf = [](const QVector<int> &keys) {
        return QKeySequence(keys.value(0), keys.value(1), keys.value(2), keys.value(3));
    };
    QVector<int> candidate = m_keys;
    candidate << key;
    // The keys so far against the shortcut: all of it (exact) or its beginning (partial).
    QKeySequence::SequenceMatch match =
        candidate.size() <= 4 ? sequenceOf(candidate).matches(shortcut) : QKeySequence::NoMatch;
    if (match == QKeySequence::NoMatch && candidate.size() > 1) {
        candidate = {key};
        match = sequenceOf(candidate).matches(shortcut);
    }
    if (match == QKeySequence::ExactMatch) {
        reset();
        return true;
    }
    m_keys = match == QKeySequence::PartialMatch ? candidate : QVector<int>();
    return false;
}

bool cycleIndex(const QString &functions, int index, bool forward, int *newIndex)
{
    const int count = functions.split(QLatin1Char(',')).size();
    if (functions.isEmpty() || count < 1)
        return false;
    if (index < 0)
        *newIndex = 0;
    else
        *newIndex = forward ? (index + 1) % count : (index - 1 + count) % count;
    return true;
}

} // namespace MouseKeys
