#pragma once

#include "config/BaseSetting.h"

// The settings of a mouse: its voice, translation, AI and M keys, the M key's search, URL and
// shortcut, the AI page tabs and a gaming mouse's custom keys.
class MouseSetting : public BaseSetting
{
    KELVARIN_RECORD(MouseSetting)
public:
    MouseSetting();
    MouseSetting(const MouseSetting &other) = default;
    MouseSetting &operator=(const MouseSetting &other) = default;

    int settingType() const override { return 1; }

    bool key_MidMouse_LongPress = false;
    QString mKey_searchEngine;
    QString mKey_url;
    int mKey_shortcut_key = 0;
    int mKey_shortcut_modifiers = 0;
    QString mKey_shortcut_Str;
    QString mTab_info;
    QString custom_key = QStringLiteral("[0,0,0,0,0,0]");
    int voiceKeyLong_function = 7;
    int voiceKeyShort_function = 7;
    int trKeyLong_function = 8;
    int trKeyShort_function = 9;
    int aiKeyLong_function = 23;
    int aiKeyShort_function = 21;
    QString programLocation;
    QString fileLocation;
    QString navPageUrl;
    int aiPageIndex = 0;

protected:
    // The mouse members shared with the keyboard table (all but navPageUrl and aiPageIndex),
    // in table order.
    static void addSharedMouseFields(MetaClass &table);
};
