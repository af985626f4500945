#include "SpeechCatalogue.h"

#include "config/Engines.h"
#include "config/language/Languages.h"

namespace KelvarinTest {

namespace {

const LanguageSetting *entry(int category, const QString &paramText)
{
    const auto settings = Languages::get()->settingsByParamText();
    return settings.value(Languages::indexKey(category, paramText));
}

} // namespace

SpeechCatalogue installSpeechCatalogue()
{
    Engines *engines = Engines::get();
    engines->addEngine(QStringLiteral("xftest"), QStringLiteral("xftest"), QStringLiteral("app"),
                       QStringLiteral("key"), QStringLiteral("secret"), Engines::XF_ASR, Engines::ASR);
    engines->addEngine(QStringLiteral("googletest"), QStringLiteral("googletest"), QStringLiteral("app"),
                       QStringLiteral("key"), QStringLiteral("secret"), Engines::GOOGLE_ASR, Engines::ASR);
    engines->addEngine(QStringLiteral("transtest"), QStringLiteral("transtest"), QStringLiteral("app"),
                       QStringLiteral("key"), QStringLiteral("secret"), Engines::GOOGLE_TRANS,
                       Engines::TRANS);
    Languages *languages = Languages::get();
    const QString xfChinese = QStringLiteral("中文简体,XF普通话");
    const QString xfEnglish = QStringLiteral("英语");
    const QString googleChinese = QStringLiteral("中文简体");
    const QString english = QStringLiteral("英语");
    languages->addLanguageSetting(xfChinese, QStringLiteral("ASR"), 1, QStringLiteral("xftest,XF_ASR"));
    languages->addLanguageSetting(xfEnglish, QStringLiteral("ASR"), 1, QStringLiteral("xftest,XF_ASR"));
    languages->addLanguageSetting(googleChinese, QStringLiteral("ASR"), 1,
                                  QStringLiteral("googletest,GOOGLE_ASR"));
    languages->addLanguageSetting(english, QStringLiteral("TRANS"), 1,
                                  QStringLiteral("transtest,GOOGLE_TRANS"));

    SpeechCatalogue catalogue;
    auto choice = [](const LanguageSetting *setting) {
        return setting && setting->param ? setting->param->languageAndAccent() : QString();
    };
    auto name = [](const LanguageSetting *setting) {
        return setting && setting->param ? setting->param->displayName : QString();
    };
    catalogue.xfChinese = choice(entry(Engines::ASR, xfChinese));
    catalogue.xfEnglish = choice(entry(Engines::ASR, xfEnglish));
    catalogue.googleChinese = choice(entry(Engines::ASR, googleChinese));
    catalogue.translationEnglish = choice(entry(Engines::TRANS, english));
    catalogue.xfChineseName = name(entry(Engines::ASR, xfChinese));
    catalogue.translationEnglishName = name(entry(Engines::TRANS, english));
    return catalogue;
}

} // namespace KelvarinTest
