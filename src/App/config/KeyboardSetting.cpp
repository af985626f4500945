#include "config/KeyboardSetting.h"

#include "config/InstallationDefaults.h"

#include <QMutexLocker>

KeyboardSetting::KeyboardSetting()
    : m1keyBoard_url(InstallationDefaults::searchHost()), m2keyBoard_url(InstallationDefaults::searchHost()),
      m3keyBoard_url(InstallationDefaults::searchHost())
{
    deviceName = QStringLiteral("keyboard");
    bindKeyRefs();
}

KeyboardSetting::KeyboardSetting(const KeyboardSetting &other) : MouseSetting(other)
{
    bindKeyRefs();
    copyKeyboardMembers(other);
}

KeyboardSetting &KeyboardSetting::operator=(const KeyboardSetting &other)
{
    MouseSetting::operator=(other);
    copyKeyboardMembers(other);
    return *this;
}

void KeyboardSetting::copyKeyboardMembers(const KeyboardSetting &other)
{
    keyboard_url = other.keyboard_url;
    for (int i = 0; i < 3; ++i) {
        *mKeyRefs.function[i] = *other.mKeyRefs.function[i];
        *mKeyRefs.url[i] = *other.mKeyRefs.url[i];
        *mKeyRefs.shortcutKey[i] = *other.mKeyRefs.shortcutKey[i];
        *mKeyRefs.shortcutModifiers[i] = *other.mKeyRefs.shortcutModifiers[i];
        *mKeyRefs.shortcutStr[i] = *other.mKeyRefs.shortcutStr[i];
    }
}

void KeyboardSetting::bindKeyRefs()
{
    mKeyRefs = MKeyRefs{
        {&m1keyBoard_function, &m2keyBoard_function, &m3keyBoard_function},
        {&m1keyBoard_url, &m2keyBoard_url, &m3keyBoard_url},
        {&m1keyBoard_shortcut_key, &m2keyBoard_shortcut_key, &m3keyBoard_shortcut_key},
        {&m1keyBoard_shortcut_modifiers, &m2keyBoard_shortcut_modifiers, &m3keyBoard_shortcut_modifiers},
        {&m1keyBoard_shortcut_Str, &m2keyBoard_shortcut_Str, &m3keyBoard_shortcut_Str}};
}

const MetaClass &KeyboardSetting::staticMetaClass()
{
    static const MetaClass table(QStringLiteral("RedoruControlSetting"), [](MetaClass &t) {
        t.include(BaseSetting::staticMetaClass());
        addSharedMouseFields(t);
        t.add(&KeyboardSetting::keyboard_url, "keyboard_url");
        t.add(&KeyboardSetting::m1keyBoard_function, "m1keyBoard_function");
        t.add(&KeyboardSetting::m2keyBoard_function, "m2keyBoard_function");
        t.add(&KeyboardSetting::m3keyBoard_function, "m3keyBoard_function");
        t.add(&KeyboardSetting::m1keyBoard_url, "m1keyBoard_url");
        t.add(&KeyboardSetting::m2keyBoard_url, "m2keyBoard_url");
        t.add(&KeyboardSetting::m3keyBoard_url, "m3keyBoard_url");
        t.add(&KeyboardSetting::m1keyBoard_shortcut_key, "m1keyBoard_shortcut_key");
        t.add(&KeyboardSetting::m2keyBoard_shortcut_key, "m2keyBoard_shortcut_key");
        t.add(&KeyboardSetting::m3keyBoard_shortcut_key, "m3keyBoard_shortcut_key");
        t.add(&KeyboardSetting::m1keyBoard_shortcut_modifiers, "m1keyBoard_shortcut_modifiers");
        t.add(&KeyboardSetting::m2keyBoard_shortcut_modifiers, "m2keyBoard_shortcut_modifiers");
        t.add(&KeyboardSetting::m3keyBoard_shortcut_modifiers, "m3keyBoard_shortcut_modifiers");
        t.add(&KeyboardSetting::m1keyBoard_shortcut_Str, "m1keyBoard_shortcut_Str");
        t.add(&KeyboardSetting::m2keyBoard_shortcut_Str, "m2keyBoard_shortcut_Str");
        t.add(&KeyboardSetting::m3keyBoard_shortcut_Str, "m3keyBoard_shortcut_Str");
    });
    return table;
}

QString KeyboardSetting::toString() const
{
    QMutexLocker locker(&lock());
    QString text = BaseSetting::toString();
    static const char *const tail[] = {"key_MidMouse_LongPress",
                                       "mKey_searchEngine",
                                       "slider_value",
                                       "mKey_url",
                                       "mTab_info",
                                       "custom_key",
                                       "voiceKeyLong_function",
                                       "voiceKeyShort_function",
                                       "trKeyLong_function",
                                       "trKeyShort_function",
                                       "aiKeyLong_function",
                                       "aiKeyShort_function",
                                       "programLocation",
                                       "fileLocation",
                                       "keyboard_url"};
    for (const char *name : tail)
        text += dumpLine(staticMetaClass().lookup(QLatin1String(name)));
    for (int i = 0; i < 3; ++i) {
        const QString n = QString::number(i + 1);
        text += dumpLine(QStringLiteral("m%1keyBoard_function").arg(n), *mKeyRefs.function[i]);
        text += dumpLine(QStringLiteral("m%1keyBoard_url").arg(n), *mKeyRefs.url[i]);
        text += dumpLine(QStringLiteral("m%1keyBoard_shortcut_key").arg(n), *mKeyRefs.shortcutKey[i]);
        text +=
            dumpLine(QStringLiteral("m%1keyBoard_shortcut_modifiers").arg(n), *mKeyRefs.shortcutModifiers[i]);
        text += dumpLine(QStringLiteral("m%1keyBoard_shortcut_Str").arg(n), *mKeyRefs.shortcutStr[i]);
    }
    return text;
}
