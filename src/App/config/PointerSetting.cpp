#include "config/PointerSetting.h"

#include <QStringList>

PointerSetting::PointerSetting()
{
    deviceName = QStringLiteral("pointer");
    mKey_functions = QStringLiteral("3,2,0,1");
    mKey_functionIndex = 0;
}

void PointerSetting::addEffectFields(MetaClass &t)
{
    t.add(&PointerSetting::mKey_cursorColor, "mKey_cursorColor");
    t.add(&PointerSetting::mKey_cursorRadius, "mKey_cursorRadius");
    t.add(&PointerSetting::mKey_spotLightRadius, "mKey_spotLightRadius");
    t.add(&PointerSetting::mKey_magnifierSize, "mKey_magnifierSize");
    t.add(&PointerSetting::mKey_magnifierRatio, "mKey_magnifierRatio");
}

const MetaClass &PointerSetting::staticMetaClass()
{
    static const MetaClass table(QStringLiteral("RedoruControlSetting"), [](MetaClass &t) {
        t.include(BaseSetting::staticMetaClass());
        t.add(&PointerSetting::subtitle_ui_disable, "subtitle_ui_disable");
        t.add(&PointerSetting::subtitle_ui_identify_disable, "subtitle_ui_identify_disable");
        t.add(&PointerSetting::subtitle_identifyLanguage, "subtitle_identifyLanguage");
        t.add(&PointerSetting::subtitle_transLanguage, "subtitle_transLanguage");
        t.add(&PointerSetting::subtitle_ui_fontSize, "subtitle_ui_fontSize");
        t.add(&PointerSetting::subtitle_ui_identify_fontColor, "subtitle_ui_identify_fontColor");
        t.add(&PointerSetting::subtitle_ui_translate_fontColor, "subtitle_ui_translate_fontColor");
        t.add(&PointerSetting::subtitle_ui_bakColor, "subtitle_ui_bakColor");
        addEffectFields(t);
    });
    return table;
}

QSize parseSizeText(const QString &text)
{
    QStringList parts = text.split(QLatin1Char('*'), Qt::KeepEmptyParts);
    if (parts.size() != 2)
        parts = text.split(QLatin1Char(','), Qt::KeepEmptyParts);
    if (parts.size() != 2)
        return QSize(0, 0);
    // toInt gives 0 for a part that is not a number.
    return QSize(parts.at(0).toInt(nullptr, 10), parts.at(1).toInt(nullptr, 10));
}
