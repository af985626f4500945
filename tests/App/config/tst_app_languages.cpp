#include "LangHelper.h"
#include "LogCapture.h"
#include "QsLog.h"
#include "TestMain.h"
#include "config/Engines.h"
#include "config/language/Languages.h"
#include "util/AppHelper.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <memory>

using Param = Languages::LanguageParam;

namespace {

// The log lines of the test run.
std::unique_ptr<KelvarinTest::LogCapture> s_capture;

void startCapture()
{
    s_capture = std::make_unique<KelvarinTest::LogCapture>();
}

void stopCapture()
{
    s_capture.reset();
}

void clearCapture()
{
    s_capture->clear();
}

QStringList allLines()
{
    return s_capture->lines();
}

QStringList logged(QsLogging::Level level, const QString &text = QString())
{
    return s_capture->linesAt(level, text);
}

} // namespace

namespace {

QJsonObject engineItem(const char *appId, const char *type, const char *category)
{
    return QJsonObject{{QStringLiteral("appId"), QString::fromLatin1(appId)},
                       {QStringLiteral("type"), QString::fromLatin1(type)},
                       {QStringLiteral("category"), QString::fromLatin1(category)},
                       {QStringLiteral("desc"), QString::fromLatin1(appId)}};
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// The ASR, TRANS and TTS entries that the look-up tests use.
void addSettings(Languages &languages)
{
    languages.addLanguageSetting(QStringLiteral("中文简体,XF普通话"), QStringLiteral("ASR"), 1, "xf,XF_ASR");
    languages.addLanguageSetting(QStringLiteral("中文繁体,XF中文繁体"), QStringLiteral("ASR"), 1,
                                 "xf,XF_ASR");
    languages.addLanguageSetting(QStringLiteral("中文粤语,XF粤语"), QStringLiteral("ASR"), 1, "xf,XF_ASR");
    languages.addLanguageSetting(QStringLiteral("中文简体"), QStringLiteral("TRANS"), 1,
                                 "default,GOOGLE_TRANS");
    languages.addLanguageSetting(QStringLiteral("英语"), QStringLiteral("TRANS"), 1, "default,GOOGLE_TRANS");
}

QStringList paramTexts(const QVector<Param *> &params)
{
    QStringList texts;
    for (const Param *param : params)
        texts << param->paramText();
    return texts;
}

} // namespace

class TestLanguages : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        startCapture();
        // The engine entries the language-setting tests name, from a hand-placed list.
        const QString config = AppHelper::GetAppDataPath() + QStringLiteral("/config");
        QVERIFY(QDir().mkpath(config));
        const QJsonArray datas = {engineItem("xf", "XF_ASR", "ASR"),
                                  engineItem("default", "GOOGLE_TRANS", "TRANS"),
                                  engineItem("aiui", "AIUI", "ASR")};
        writeFile(config + QStringLiteral("/engines_plaintext.json"),
                  QJsonDocument(QJsonObject{{QStringLiteral("datas"), datas}}).toJson());
        QCOMPARE(Engines::get()->engines().size(), 3);
    }

    void cleanupTestCase() { stopCapture(); }

    void init() { clearCapture(); }

    void rowsPerEngineType_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("rows");     // rows of the table
        QTest::addColumn<int>("distinct"); // rows with a parameter text of their own
        QTest::addColumn<int>("firstId");
        QTest::addColumn<int>("lastId");
        QTest::addColumn<int>("firstVisible"); // first id still in the parameter-text index

        QTest::newRow("AIUI") << int(Engines::AIUI) << 23 << 23 << 1 << 23 << 1;
        QTest::newRow("XF_ASR") << int(Engines::XF_ASR) << 49 << 49 << 1 << 49 << 1;
        QTest::newRow("XFNATIONAL_ASR") << int(Engines::XFNATIONAL_ASR) << 16 << 16 << 50 << 65 << 50;
        QTest::newRow("XF_TRANS") << int(Engines::XF_TRANS) << 47 << 47 << 1 << 47 << 1;
        QTest::newRow("BAIDU_TRANS") << int(Engines::BAIDU_TRANS) << 205 << 205 << 48 << 252 << 48;
        QTest::newRow("GOOGLE_TTS") << int(Engines::GOOGLE_TTS) << 58 << 57 << 253 << 310 << 253;
        QTest::newRow("BAIDU_OCR") << int(Engines::BAIDU_OCR) << 9 << 9 << 311 << 319 << 311;
        QTest::newRow("AZURE_OCR") << int(Engines::AZURE_OCR) << 15 << 15 << 320 << 334 << 320;
        QTest::newRow("XF_OCR") << int(Engines::XF_OCR) << 2 << 2 << 335 << 336 << 335;
        QTest::newRow("GOOGLE_ASR") << int(Engines::GOOGLE_ASR) << 152 << 150 << 337 << 488 << 338;
        QTest::newRow("GOOGLE_TRANS") << int(Engines::GOOGLE_TRANS) << 137 << 137 << 489 << 625 << 489;
        QTest::newRow("MICROSOFT_ASR") << int(Engines::MICROSOFT_ASR) << 99 << 99 << 626 << 724 << 626;
        QTest::newRow("TELECOM_ASR") << int(Engines::TELECOM_ASR) << 2 << 2 << 725 << 726 << 725;
        QTest::newRow("TELECOM_TRANS") << int(Engines::TELECOM_TRANS) << 2 << 2 << 727 << 728 << 727;
        QTest::newRow("XFLONG_ASR") << int(Engines::XFLONG_ASR) << 1 << 1 << 729 << 729 << 729;
        QTest::newRow("TELECOMNEW_ASR") << int(Engines::TELECOMNEW_ASR) << 3 << 3 << 730 << 732 << 730;
        QTest::newRow("TELECOMNEW_TRANS") << int(Engines::TELECOMNEW_TRANS) << 60 << 60 << 733 << 792 << 733;
        QTest::newRow("FUN_ASR") << int(Engines::FUN_ASR) << 1 << 1 << 793 << 793 << 793;
        QTest::newRow("AIUI_V2") << int(Engines::AIUI_V2) << 1 << 1 << 794 << 794 << 794;
        QTest::newRow("no rows") << int(Engines::ENGINE_UNKNOWN) << 0 << 0 << 1 << 0 << 0;
    }

    // Ids follow the table with the counter reset before AIUI, XF_ASR and XF_TRANS;
    // a repeated parameter text keeps the later row.
    void rowsPerEngineType()
    {
        QFETCH(int, type);
        QFETCH(int, rows);
        QFETCH(int, distinct);
        QFETCH(int, firstId);
        QFETCH(int, lastId);
        QFETCH(int, firstVisible);

        Languages languages;
        const QVector<Param *> params = languages.languageParamsOfType(type, {});
        QCOMPARE(params.size(), distinct);
        QCOMPARE(lastId - firstId + 1, rows);
        if (params.isEmpty())
            return;
        QCOMPARE(params.first()->id, firstVisible);
        QCOMPARE(params.last()->id, lastId);
        for (int i = 1; i < params.size(); ++i)
            QVERIFY(params.at(i - 1)->id < params.at(i)->id);
        for (const Param *param : params)
            QCOMPARE(param->engineType, type);
    }

    void wholeTable()
    {
        Languages languages;
        const QMap<QString, Param *> rows = languages.paramsByParamText();
        QCOMPARE(rows.size(), 882 - 3);
        int second = 0;
        for (const Param *param : rows) {
            second += param->urlIndex == 1;
            QVERIFY(param->urlIndex == 0 || param->urlIndex == 1);
            QVERIFY(!param->displayName.isEmpty());
        }
        QCOMPARE(second, 20);
    }

    void rows_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("accent");
        QTest::addColumn<QString>("engineName");
        QTest::addColumn<int>("urlIndex");
        QTest::addColumn<QString>("displayName");

        auto row = [](const char *name, const char *key, const char *language, const char *accent,
                      const char *engineName, int urlIndex, const char *display) {
            QTest::newRow(name) << QString::fromUtf8(key) << QString::fromUtf8(language)
                                << QString::fromUtf8(accent) << QString::fromUtf8(engineName) << urlIndex
                                << QString::fromUtf8(display);
        };
        row("accent with final comma", "1-中文简体,XF普通话", "zh_cn", "mandarin,", "XF普通话", 0, "普通话");
        row("accent with commas", "1-中文繁体,XF台湾话", "zh_cn", "taiwanese,zh-hk,", "XF台湾话", 0,
            "台湾话繁体");
        row("xf second url", "1-印度尼西亚语,XF印度尼西亚语", "id_ID", "", "XF印度尼西亚语", 1,
            "印度尼西亚语");
        row("aiui", "0-中文简体,XF普通话", "main", "", "XF普通话", 0, "普通话");
        row("default key", "16-中文简体", "zh", "", "", 0, "中文简体");
        row("own default", "16-葡萄牙语,巴西", "pt-BR", "", "巴西", 0, "葡萄牙语(巴西)");
        row("later of a repeated text", "2-阿拉伯语,阿拉伯语-巴林", "ar-BH", "", "阿拉伯语-巴林", 0,
            "阿拉伯语(巴林)");
        row("telecom new second url", "7-英文,英语-美国", "en-US", "", "英语-美国", 1, "英语(美国)");
        row("baidu ocr vietnamese", "12-越南语", "VIE", "", "", 0, "越南语");
        row("baidu ocr russian", "12-俄语", "RUS", "", "", 0, "俄语");
        row("aiui v2", "9-中文简体,XF普通话", "main", "", "XF普通话", 0, "普通话2");
    }

    void rows()
    {
        QFETCH(QString, key);
        QFETCH(QString, language);
        QFETCH(QString, accent);
        QFETCH(QString, engineName);
        QFETCH(int, urlIndex);
        QFETCH(QString, displayName);

        Languages languages;
        const Param *param = languages.paramByKey(key);
        QVERIFY(param);
        QCOMPARE(Languages::indexKey(param->engineType, param->paramText()), key);
        QCOMPARE(param->language, language);
        QCOMPARE(param->accent, accent);
        QCOMPARE(param->engineName, engineName);
        QCOMPARE(param->urlIndex, urlIndex);
        QCOMPARE(param->displayName, displayName);
    }

    void languageParamsByKeys()
    {
        Languages languages;
        const QVector<Param *> params = languages.languageParamsOfType(
            Engines::XF_TRANS,
            {QStringLiteral("10-英语"), QStringLiteral("10-中文简体"), QStringLiteral("10-无")});
        QCOMPARE(paramTexts(params), (QStringList{QStringLiteral("中文简体"), QStringLiteral("英语")}));
        QCOMPARE(params.first()->languageAndAccent(), QStringLiteral("cn"));

        // The keys decide, not the type argument.
        const QVector<Param *> other =
            languages.languageParamsOfType(Engines::XF_TRANS, {QStringLiteral("16-英语")});
        QCOMPARE(other.size(), 1);
        QCOMPARE(other.first()->engineType, int(Engines::GOOGLE_TRANS));
    }

    void settingsKeysAndNumbers()
    {
        Languages languages;
        addSettings(languages);

        const QMap<QString, LanguageSetting *> byText = languages.settingsByParamText();
        QCOMPARE(byText.keys(),
                 (QList<QString>{QStringLiteral("0-中文简体,XF普通话"), QStringLiteral("0-中文粤语,XF粤语"),
                                 QStringLiteral("0-中文繁体,XF中文繁体"), QStringLiteral("1-中文简体"),
                                 QStringLiteral("1-英语")}));
        const LanguageSetting *mandarin = byText.value(QStringLiteral("0-中文简体,XF普通话"));
        QCOMPARE(mandarin->param, languages.paramByKey(QStringLiteral("1-中文简体,XF普通话")));
        QCOMPARE(mandarin->engine, Engines::get()->engines().value(QStringLiteral("xf,XF_ASR")));
        QCOMPARE(mandarin->area, 1);
        QCOMPARE(mandarin->category, int(Engines::ASR));
        QCOMPARE(languages.findLanguageSetting(Engines::ASR, QStringLiteral("zh_cn,mandarin,")), mandarin);

        QVector<int> indexes;
        for (const LanguageSetting *setting : languages.settingsOfCategory(Engines::ASR))
            indexes << setting->index;
        // Entries continue the counter, which the built-in table left at 794.
        QCOMPARE(indexes, (QVector<int>{794, 795, 796}));
        QCOMPARE(paramTexts({languages.settingsOfCategory(Engines::TRANS).first()->param}),
                 QStringList{QStringLiteral("中文简体")});
    }

    void droppedSettings_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("category");
        QTest::addColumn<QString>("engine");
        QTest::addColumn<QString>("warning"); // empty: dropped without a line

        QTest::newRow("code instead of text") << "zh_cn"
                                              << "ASR"
                                              << "xf,XF_ASR"
                                              << "Language param is not found: language -";
        QTest::newRow("unknown engine") << QStringLiteral("中文简体,XF普通话") << "ASR"
                                        << "nobody,XF_ASR"
                                        << "Engine is not found: language -";
        QTest::newRow("unknown type name") << QStringLiteral("中文简体,XF普通话") << "ASR"
                                           << "xf,xf_asr"
                                           << "Engine is not found: language -";
        QTest::newRow("unknown category") << QStringLiteral("中文简体,XF普通话") << "asr"
                                          << "xf,XF_ASR"
                                          << "Engine is not found: language -";
        QTest::newRow("empty language") << ""
                                        << "ASR"
                                        << "xf,XF_ASR"
                                        << "";
        QTest::newRow("empty category") << QStringLiteral("中文简体,XF普通话") << ""
                                        << "xf,XF_ASR"
                                        << "";
        QTest::newRow("empty engine") << QStringLiteral("中文简体,XF普通话") << "ASR"
                                      << ""
                                      << "";
    }

    // A dropped entry is kept nowhere; a dropped resolved entry uses up its number.
    void droppedSettings()
    {
        QFETCH(QString, language);
        QFETCH(QString, category);
        QFETCH(QString, engine);
        QFETCH(QString, warning);

        Languages languages;
        languages.addLanguageSetting(language, category, 1, engine);
        QVERIFY(languages.settingsByParamText().isEmpty());
        if (warning.isEmpty()) {
            QVERIFY(allLines().isEmpty());
        } else {
            QCOMPARE(logged(QsLogging::WarnLevel, warning).size(), 1);
        }

        languages.addLanguageSetting(QStringLiteral("英语"), QStringLiteral("TRANS"), 1,
                                     "default,GOOGLE_TRANS");
        QCOMPARE(languages.settingsOfCategory(Engines::TRANS).first()->index, warning.isEmpty() ? 794 : 795);
    }

    void findLanguageSetting_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("found"); // parameter text of the entry's row; empty: none
        QTest::addColumn<QString>("retryKey");

        QTest::newRow("mandarin") << "zh_cn,mandarin," << QStringLiteral("中文简体,XF普通话") << "";
        QTest::newRow("traditional") << "zh_cn,mandarin,zh-hk" << QStringLiteral("中文繁体,XF中文繁体") << "";
        QTest::newRow("cantonese") << "zh_cn,cantonese" << QStringLiteral("中文粤语,XF粤语") << "";
        QTest::newRow("third part cut off")
            << "zh_cn,cantonese,zh-tw" << QStringLiteral("中文粤语,XF粤语") << "0-zh_cn,cantonese";
        QTest::newRow("cut without the final comma") << "zh_cn,mandarin,zh-tw"
                                                     << ""
                                                     << "0-zh_cn,mandarin";
        QTest::newRow("no comma") << "zh_cn"
                                  << ""
                                  << "";
        QTest::newRow("empty") << ""
                               << ""
                               << "";
    }

    void findLanguageSetting()
    {
        QFETCH(QString, text);
        QFETCH(QString, found);
        QFETCH(QString, retryKey);

        Languages languages;
        addSettings(languages);
        clearCapture();

        const LanguageSetting *setting = languages.findLanguageSetting(Engines::ASR, text);
        QCOMPARE(setting ? setting->param->paramText() : QString(), found);
        const QStringList retries = logged(QsLogging::DebugLevel, QStringLiteral("Key"));
        QCOMPARE(retries.size(), retryKey.isEmpty() ? 0 : 1);
        if (!retryKey.isEmpty())
            QVERIFY2(retries.first().contains(retryKey), qPrintable(retries.first()));
    }

    void switchLanguageParam_data()
    {
        QTest::addColumn<int>("from");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("to");
        QTest::addColumn<QString>("result"); // languageAndAccent; empty: null
        QTest::addColumn<QStringList>("line");

        QTest::newRow("by parameter text")
            << int(Engines::BAIDU_TRANS) << "zh" << int(Engines::GOOGLE_TTS) << "cmn-CN"
            << QStringList{"Language param is switched from [", "Engines::BAIDU_TRANS", "Engines::GOOGLE_TTS",
                           "cmn-CN"};
        QTest::newRow("by uiName") << int(Engines::AIUI) << "english" << int(Engines::GOOGLE_TTS) << "en-US"
                                   << QStringList{"Language param is switched from ["};
        QTest::newRow("no such row on the target")
            << int(Engines::XF_ASR) << "en_us" << int(Engines::XFLONG_ASR) << ""
            << QStringList{"No matched language param between [", "Engines::XF_ASR", "Engines::XFLONG_ASR",
                           "en_us"};
        QTest::newRow("unknown text") << int(Engines::XF_ASR) << "xx" << int(Engines::GOOGLE_TTS) << ""
                                      << QStringList{"The language param is not found:", "xx"};
        // yue-HK names two GOOGLE_TTS rows; the later one, 中文香港, has no BAIDU_TRANS twin.
        QTest::newRow("repeated code finds the later row")
            << int(Engines::GOOGLE_TTS) << "yue-HK" << int(Engines::BAIDU_TRANS) << ""
            << QStringList{"No matched language param between ["};
    }

    void switchLanguageParam()
    {
        QFETCH(int, from);
        QFETCH(QString, text);
        QFETCH(int, to);
        QFETCH(QString, result);
        QFETCH(QStringList, line);

        Languages languages;
        clearCapture();
        const Param *param = languages.switchLanguageParam(from, text, to);
        QCOMPARE(param ? param->languageAndAccent() : QString(), result);
        if (param)
            QCOMPARE(param->engineType, to);
        const QStringList lines = allLines();
        QCOMPARE(lines.size(), 1);
        for (const QString &part : line)
            QVERIFY2(lines.first().contains(part), qPrintable(lines.first()));
    }

    void switchLanguageInSection()
    {
        Languages languages;
        addSettings(languages);
        clearCapture();

        const LanguageSetting *trans = languages.switchLanguageInSection(
            Engines::ASR, QStringLiteral("zh_cn,mandarin,"), Engines::TRANS);
        QVERIFY(trans);
        QCOMPARE(trans->category, int(Engines::TRANS));
        QCOMPARE(trans->param->paramText(), QStringLiteral("中文简体"));
        QCOMPARE(logged(QsLogging::DebugLevel, QStringLiteral("Language param is switched from [")).size(),
                 1);

        QCOMPARE(languages.switchLanguageInSection(Engines::ASR, QStringLiteral("zh_cn,cantonese"),
                                                   Engines::TRANS),
                 nullptr);
        QCOMPARE(logged(QsLogging::WarnLevel, QStringLiteral("No matched language param between [")).size(),
                 1);
        QCOMPARE(languages.switchLanguageInSection(Engines::TRANS, QStringLiteral("fr"), Engines::ASR),
                 nullptr);
        QCOMPARE(logged(QsLogging::WarnLevel, QStringLiteral("The language section is not found:")).size(),
                 1);
    }

    void displayLists()
    {
        Param english;
        english.displayName = QStringLiteral("英语");
        english.language = QStringLiteral("en");
        Param chinese;
        chinese.displayName = QStringLiteral("中文");
        chinese.language = QStringLiteral("zh");
        Param english2 = english;
        english2.language = QStringLiteral("en_us");
        english2.accent = QStringLiteral("x");

        QStringList names;
        QVariantList values;
        Languages::paramsToDisplayLists({&english, &chinese, &english2}, names, values);
        QCOMPARE(names,
                 (QStringList{QStringLiteral("英语1"), QStringLiteral("中文"), QStringLiteral("英语2")}));
        QCOMPARE(values,
                 (QVariantList{QStringLiteral("en"), QStringLiteral("zh"), QStringLiteral("en_us,x")}));

        // The built-in rows repeat display names too: AZURE_OCR's and BAIDU_OCR's 自动 rows.
        Languages languages;
        names.clear();
        values.clear();
        Languages::paramsToDisplayLists(
            languages.languageParamsOfType(
                0, {QStringLiteral("12-自动"), QStringLiteral("13-自动"), QStringLiteral("12-法语")}),
            names, values);
        QCOMPARE(names, (QStringList{QStringLiteral("自动(中英日韩)1"), QStringLiteral("法语"),
                                     QStringLiteral("自动(中英日韩)2")}));
        QCOMPARE(values,
                 (QVariantList{QStringLiteral("auto"), QStringLiteral("FRE"), QStringLiteral("unk")}));
    }

    void settingsDisplayLists()
    {
        Languages languages;
        addSettings(languages);
        QStringList names;
        QVariantList values;
        Languages::settingsToDisplayLists(languages.settingsOfCategory(Engines::ASR), names, values);
        QCOMPARE(names, (QStringList{QStringLiteral("普通话"), QStringLiteral("中文繁体"),
                                     QStringLiteral("粤语简体")}));
        QCOMPARE(values,
                 (QVariantList{QStringLiteral("zh_cn,mandarin,"), QStringLiteral("zh_cn,mandarin,zh-hk"),
                               QStringLiteral("zh_cn,cantonese")}));
    }

    void toLocaleName_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("locale");
        QTest::newRow("jp") << "jp"
                            << "ja";
        QTest::newRow("cht") << "cht"
                             << "zh-TW";
        QTest::newRow("zh") << "zh"
                            << "zh-CN";
        QTest::newRow("vie") << "vie"
                             << "vi";
        QTest::newRow("unknown") << "fr"
                                 << "en-US";
        QTest::newRow("case matters") << "EN"
                                      << "en-US";
        QTest::newRow("empty") << ""
                               << "en-US";
    }

    void toLocaleName()
    {
        QFETCH(QString, code);
        QFETCH(QString, locale);
        QCOMPARE(Languages::toLocaleName(code), locale);
    }

    // A rebuild after a UI-language change: new display names, and every entry on a
    // row of the new table (a freed row would trip AddressSanitizer here).
    void rebuildAfterUiLanguageChange()
    {
        Languages languages;
        addSettings(languages);
        const Param *before = languages.paramByKey(QStringLiteral("1-中文简体,XF普通话"));
        QCOMPARE(before->displayName, QStringLiteral("普通话"));

        QTemporaryDir packs;
        writeFile(packs.filePath(QStringLiteral("en.json")),
                  "{\"mandarin\": \"Mandarin\", \"i18n_en\": \"English\"}");
        LangHelper::loadLangJson(packs.path() + QLatin1Char('/'), QStringLiteral("en"));
        languages.rebuildTable();
        writeFile(packs.filePath(QStringLiteral("en.json")), "{}");
        LangHelper::loadLangJson(packs.path() + QLatin1Char('/'), QStringLiteral("en"));

        QCOMPARE(languages.paramByKey(QStringLiteral("1-中文简体,XF普通话"))->displayName,
                 QStringLiteral("Mandarin"));
        QCOMPARE(languages.paramByKey(QStringLiteral("16-英语"))->displayName, QStringLiteral("English"));
        QCOMPARE(languages.paramByKey(QStringLiteral("16-中文简体"))->displayName,
                 QStringLiteral("中文简体"));
        QCOMPARE(languages.paramsByParamText().size(), 882 - 3);

        const QMap<QString, LanguageSetting *> settings = languages.settingsByParamText();
        QCOMPARE(settings.size(), 5);
        for (auto it = settings.cbegin(); it != settings.cend(); ++it) {
            const Param *param = it.value()->param;
            QCOMPARE(languages.paramByKey(Languages::indexKey(param->engineType, param->paramText())), param);
            QCOMPARE(Languages::indexKey(it.value()->category, param->paramText()), it.key());
        }
        const LanguageSetting *mandarin =
            languages.findLanguageSetting(Engines::ASR, QStringLiteral("zh_cn,mandarin,"));
        QVERIFY(mandarin);
        QCOMPARE(mandarin->param->displayName, QStringLiteral("Mandarin"));
        QCOMPARE(mandarin->param->id, 1);
    }
};

KELVARIN_TEST_MAIN(TestLanguages)
#include "tst_app_languages.moc"
