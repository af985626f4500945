#pragma once

#include "config/MouseSetting.h"

// The settings of a keyboard: a mouse's settings plus the three M keys, each with its own
// function, URL and shortcut. The keyboard's table leaves out navPageUrl and aiPageIndex.
class KeyboardSetting : public MouseSetting
{
    KELVARIN_RECORD(KeyboardSetting)
public:
    KeyboardSetting();
    // Copies the values; the copy's mKeyRefs point at the copy's own members.
    KeyboardSetting(const KeyboardSetting &other);
    KeyboardSetting &operator=(const KeyboardSetting &other);

    QString toString() const override;

    QString keyboard_url;
    int m1keyBoard_function = -1;
    int m2keyBoard_function = -1;
    int m3keyBoard_function = -1;
    QString m1keyBoard_url;
    QString m2keyBoard_url;
    QString m3keyBoard_url;
    int m1keyBoard_shortcut_key = 0;
    int m2keyBoard_shortcut_key = 0;
    int m3keyBoard_shortcut_key = 0;
    int m1keyBoard_shortcut_modifiers = 0;
    int m2keyBoard_shortcut_modifiers = 0;
    int m3keyBoard_shortcut_modifiers = 0;
    QString m1keyBoard_shortcut_Str;
    QString m2keyBoard_shortcut_Str;
    QString m3keyBoard_shortcut_Str;

    // The members of M key n (index n - 1) inside this object.
    struct MKeyRefs
    {
        int *function[3];
        QString *url[3];
        int *shortcutKey[3];
        int *shortcutModifiers[3];
        QString *shortcutStr[3];
    };
    MKeyRefs mKeyRefs;

private:
    void bindKeyRefs();
    void copyKeyboardMembers(const KeyboardSetting &other);
};
