#include "config/language/LanguageTexts.h"

#include "config/Engines.h"
#include "config/language/Languages.h"

QString Languages::LanguageParam::toText() const
{
    return Engines::engineTypeToString(engineType) + QStringLiteral(" - {") + QStringLiteral("Key: ") +
           QLatin1Char('"') + paramText() + QLatin1Char('"') + QStringLiteral(" , ") +
           QStringLiteral("Param: ") + languageAndAccent() + QStringLiteral(", desc: ") + displayName +
           QLatin1Char('}');
}

QString languageEngineDescription(const LanguageSetting &setting)
{
    return QString::number(setting.index) + QStringLiteral(" - ") +
           Engines::engineCategoryToString(setting.category) + QStringLiteral(" : ") +
           QStringLiteral("param: ") + (setting.param ? setting.param->toText() : QString()) +
           QLatin1Char(',') + (setting.engine ? setting.engine->toString() : QString());
}
