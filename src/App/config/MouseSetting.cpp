#include "config/MouseSetting.h"

#include "config/InstallationDefaults.h"

MouseSetting::MouseSetting() : mKey_searchEngine(InstallationDefaults::searchHost())
{
    deviceName = QStringLiteral("mouse");
    mKey_functions = QStringLiteral("7,8,16;11");
    mKey_functionIndex = 0;
}

void MouseSetting::addSharedMouseFields(MetaClass &t)
{
    t.add(&MouseSetting::key_MidMouse_LongPress, "key_MidMouse_LongPress");
    t.add(&MouseSetting::mKey_shortcut_key, "mKey_shortcut_key");
    t.add(&MouseSetting::mKey_shortcut_modifiers, "mKey_shortcut_modifiers");
    t.add(&MouseSetting::mKey_shortcut_Str, "mKey_shortcut_Str");
    t.add(&MouseSetting::mKey_searchEngine, "mKey_searchEngine");
    t.add(&BaseSetting::slider_value, "slider_value");
    t.add(&MouseSetting::mKey_url, "mKey_url");
    t.add(&MouseSetting::mTab_info, "mTab_info");
    t.add(&MouseSetting::custom_key, "custom_key");
    t.add(&MouseSetting::voiceKeyLong_function, "voiceKeyLong_function");
    t.add(&MouseSetting::voiceKeyShort_function, "voiceKeyShort_function");
    t.add(&MouseSetting::trKeyLong_function, "trKeyLong_function");
    t.add(&MouseSetting::trKeyShort_function, "trKeyShort_function");
    t.add(&MouseSetting::aiKeyLong_function, "aiKeyLong_function");
    t.add(&MouseSetting::aiKeyShort_function, "aiKeyShort_function");
    t.add(&MouseSetting::programLocation, "programLocation");
    t.add(&MouseSetting::fileLocation, "fileLocation");
}

const MetaClass &MouseSetting::staticMetaClass()
{
    static const MetaClass table(QStringLiteral("RedoruControlSetting"), [](MetaClass &t) {
        t.include(BaseSetting::staticMetaClass());
        addSharedMouseFields(t);
        t.add(&MouseSetting::navPageUrl, "navPageUrl");
        t.add(&MouseSetting::aiPageIndex, "aiPageIndex");
    });
    return table;
}
