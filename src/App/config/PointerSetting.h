#pragma once

#include "config/BaseSetting.h"

#include <QSize>

// The settings of a presentation pointer: the single-device subtitle window and the screen
// effects of its M key (coloured cursor, spotlight, magnifier).
class PointerSetting : public BaseSetting
{
    KELVARIN_RECORD(PointerSetting)
public:
    PointerSetting();
    PointerSetting(const PointerSetting &other) = default;
    PointerSetting &operator=(const PointerSetting &other) = default;

    int settingType() const override { return 0; }

    bool subtitle_ui_disable = false;
    bool subtitle_ui_identify_disable = false;
    QString subtitle_identifyLanguage = QStringLiteral("cn");
    QString subtitle_transLanguage = QStringLiteral("en");
    int subtitle_ui_fontSize = 24;
    QString subtitle_ui_identify_fontColor = QStringLiteral("#00FF00");
    QString subtitle_ui_translate_fontColor = QStringLiteral("#FFFFFF");
    QString subtitle_ui_bakColor = QStringLiteral("#000000");
    QString mKey_cursorColor = QStringLiteral("#FF0000");
    int mKey_cursorRadius = 25;
    int mKey_spotLightRadius = 100;
    QString mKey_magnifierSize = QStringLiteral("600*400");
    double mKey_magnifierRatio = 2.0;

protected:
    // The M-key effect members, which the pod mouse's table keeps.
    static void addEffectFields(MetaClass &table);
};

// "width*height" (or "width,height") as a size; 0 by 0 when the text has neither form, 0 for
// a part that is not a number.
QSize parseSizeText(const QString &text);
