#include "LogCapture.h"
#include "QsLog.h"
#include "TestMain.h"
#include "config/Engines.h"
#include "util/AppHelper.h"
#include "util/LogStat.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>

#include <memory>

namespace {

// The log lines and statistics events of the test run.
std::unique_ptr<KelvarinTest::LogCapture> s_capture;
QStringList s_events;

void startCapture()
{
    s_capture = std::make_unique<KelvarinTest::LogCapture>();
    LogStat::instance()->setSink([](const QString &text, QsLogging::Level) { s_events << text; });
}

void stopCapture()
{
    LogStat::instance()->setSink(nullptr);
    s_capture.reset();
}

void clearCapture()
{
    s_capture->clear();
    s_events.clear();
}

QStringList allLines()
{
    return s_capture->lines();
}

QStringList logged(QsLogging::Level level, const QString &text = QString())
{
    return s_capture->linesAt(level, text);
}

QStringList events()
{
    return s_events;
}

} // namespace

namespace {

QString dataPath(const QString &relative)
{
    return AppHelper::GetAppDataPath() + relative;
}

void writeBytes(const QString &relative, const QByteArray &bytes)
{
    QFile file(dataPath(relative));
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), qint64(bytes.size()));
}

QByteArray readBytes(const QString &relative)
{
    QFile file(dataPath(relative));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QByteArray listJson(const QJsonArray &datas)
{
    return QJsonDocument(
               QJsonObject{{QStringLiteral("datas"), datas}, {QStringLiteral("md5"), QStringLiteral("x")}})
        .toJson(QJsonDocument::Compact);
}

// The enciphered list: the whole text enciphered, and each key and secret on its own.
QByteArray encipheredList(QJsonArray datas)
{
    for (auto it = datas.begin(); it != datas.end(); ++it) {
        if (!it->isObject())
            continue;
        QJsonObject item = it->toObject();
        for (const QString &field : {QStringLiteral("appKey"), QStringLiteral("appSecret")}) {
            if (item.contains(field))
                item[field] = AppHelper::encryptText(item.value(field).toString());
        }
        *it = item;
    }
    return AppHelper::encryptText(QString::fromUtf8(listJson(datas))).toUtf8();
}

QJsonObject item(const QString &appId, const QString &type, const QString &category, const QString &desc)
{
    return QJsonObject{{QStringLiteral("appId"), appId},
                       {QStringLiteral("type"), type},
                       {QStringLiteral("category"), category},
                       {QStringLiteral("desc"), desc}};
}

// Every setting of the installation file, each with a value of its own.
const QList<QPair<QString, QString>> &installation()
{
    static const QList<QPair<QString, QString>> values = {
        {"BaiduTransHost", "bt.test"},
        {"AiuiWsHost", "aiui.test"},
        {"XfIatHost", "iat.test"},
        {"XfIatMinorHost", "iat-minor.test"},
        {"AiuiHttpHost", "aiui-http.test"},
        {"XfItsHost", "its.test"},
        {"XfIts2Host", "its2.test"},
        {"GoogleTranslateWebHost", "gweb.test"},
        {"GoogleTranslateV2Host", "gt2.test"},
        {"GoogleTranslateV3Host", "gt3.test"},
        {"GoogleProjectNumber", "1234567890123"},
        {"TelecomAsrHost", "10.0.0.7"},
        {"XfLongHost", "rtasr.test"},
        {"XfIntlHost", "intl.test"},
        {"TelecomAiHost", "tai.test"},
        {"FunAsrHost", "funasr.test"},
        {"BaiduTransEngineId", "20000000000000001"},
        {"BaiduTransAppId", "20000000000000002"},
        {"BaiduTransKey", "bt-key"},
        {"BaiduTransSecret", "bt-secret-1"},
        {"BaiduTransSecret2", "bt-secret-2"},
        {"BaiduOcrAppId", "30000001"},
        {"BaiduOcrKey", "bocr-key"},
        {"BaiduOcrSecret", "bocr-secret"},
        {"AiuiAppIdA", "aaaaaaaa"},
        {"AiuiKeyA", "aiui-key-a"},
        {"AiuiAppIdB", "bbbbbbbb"},
        {"AiuiKeyB", "aiui-key-b"},
        {"XfAppIdC", "cccccccc"},
        {"XfKeyC", "xf-key-c"},
        {"XfSecretC", "xf-secret-c"},
        {"XfAppIdD", "dddddddd"},
        {"XfKeyD", "xf-key-d"},
        {"XfSecretD", "xf-secret-d"},
        {"AiuiHttpKeyD", "aiui-http-key-d"},
        {"GoogleServiceAccountKeyFile", "service-account.json"},
        {"GoogleApiKey", "google-api-key"},
        {"MicrosoftSpeechKey", "ms-key"},
        {"MicrosoftSpeechRegion", "westeurope"},
        {"TelecomCnAppId", "TELECOMCN"},
        {"TelecomCnKey", "tc-cn-key"},
        {"TelecomCnSecret", "tc-cn-secret"},
        {"TelecomEnAppId", "TELECOMEN"},
        {"TelecomEnKey", "tc-en-key"},
        {"TelecomEnSecret", "tc-en-secret"},
        {"XfLongAppId", "11111111"},
        {"XfLongKey", "xf-long-key"},
        {"XfIntlAppId", "g2222222"},
        {"XfIntlKey", "xf-intl-key"},
        {"XfIntlSecret", "xf-intl-secret"},
        {"TelecomAiAppId1", "tai-app-1"},
        {"TelecomAiKey1", "tai-key-1"},
        {"TelecomAiTransSecret1", "self0000000000000000000000001"},
        {"TelecomAiAppId2", "tai-app-2"},
        {"TelecomAiKey2", "tai-key-2"},
        {"TelecomAiAppId3", "tai-app-3"},
        {"TelecomAiKey3", "tai-key-3"},
        {"TelecomAiTransSecret3", "self0000000000000000000000003"},
        {"XfAppIdE", "eeeeeeee"},
        {"XfKeyE", "xf-key-e"},
        {"XfSecretE", "xf-secret-e"},
        {"PartnerEditionName", "Partner"},
    };
    return values;
}

const char *const kServiceAccount =
    "{\"type\": \"service_account\", \"private_key\": \"-----BEGIN PRIVATE KEY-----\"}";

void writeInstallation()
{
    QSettings settings(dataPath(QStringLiteral("/config/engine_defaults.ini")), QSettings::IniFormat);
    settings.beginGroup(QStringLiteral("Engines"));
    for (const auto &pair : installation())
        settings.setValue(pair.first, pair.second);
    settings.endGroup();
    settings.sync();
    writeBytes(QStringLiteral("/config/service-account.json"), kServiceAccount);
}

} // namespace

class TestEngines : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY(QDir().mkpath(dataPath(QStringLiteral("/config"))));
        startCapture();
    }

    void cleanupTestCase() { stopCapture(); }

    void init()
    {
        for (const char *file : {"/config/engines.json", "/config/engines_plaintext.json",
                                 "/config/engine_defaults.ini", "/config/service-account.json"})
            QFile::remove(dataPath(QString::fromLatin1(file)));
        clearCapture();
    }

    // No list file: one ERROR and one event about the enciphered file, nothing about
    // the plain one, then the built-in table, with nothing of an installation in it.
    void noListFilesGivesTheBuiltInTable()
    {
        Engines engines;

        const QStringList errors = logged(QsLogging::ErrorLevel);
        QCOMPARE(errors.size(), 1);
        QVERIFY(errors.first().contains(QLatin1String("Failed to open engines JSON file:")));
        QCOMPARE(events().size(), 1);
        QVERIFY(events().first().startsWith(QLatin1String("Failed to open engines JSON file:")));
        QVERIFY(allLines().filter(QStringLiteral("engines_plaintext")).isEmpty());
        const QStringList all = allLines();
        const QStringList defaults =
            logged(QsLogging::DebugLevel, QStringLiteral("Engines::Engines() loadDefaultEngines();"));
        QCOMPARE(defaults.size(), 1);
        QVERIFY(all.indexOf(errors.first()) < all.indexOf(defaults.first()));

        const QMap<QString, EngineConfig *> index = engines.engines();
        QCOMPARE(index.size(), 26);
        for (auto it = index.cbegin(); it != index.cend(); ++it) {
            const EngineConfig *entry = it.value();
            QVERIFY2(entry->appKey.isEmpty(), qPrintable(it.key()));
            if (entry->type == Engines::MICROSOFT_ASR)
                QCOMPARE(entry->appSecret, QStringLiteral("southeastasia"));
            else
                QVERIFY2(entry->appSecret.isEmpty(), qPrintable(it.key()));
            for (const QString &url : entry->url)
                QVERIFY2(url.isEmpty(), qPrintable(it.key()));
        }
    }

    void builtInRows_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<int>("category");
        QTest::addColumn<QString>("desc");
        QTest::addColumn<QString>("appId");
        QTest::addColumn<QString>("appKey");
        QTest::addColumn<QString>("appSecret");
        QTest::addColumn<QStringList>("urls");

        const QString S = QString();
        auto row = [](const char *name, const char *key, int category, const char *desc, const char *appId,
                      const QString &appKey, const QString &appSecret, const QStringList &urls) {
            QTest::newRow(name) << QString::fromUtf8(key) << category << QString::fromUtf8(desc)
                                << QString::fromUtf8(appId) << appKey << appSecret << urls;
        };
        const QStringList bt = {QStringLiteral("http://bt.test/api/trans/vip/translate")};
        const QStringList aiui = {QStringLiteral("wss://aiui.test/v1/aiui")};
        const QStringList iat = {QStringLiteral("wss://iat.test/v2/iat"),
                                 QStringLiteral("wss://iat-minor.test/v2/iat")};
        const QStringList tai = {QStringLiteral("wss://tai.test/aipaas/lm/v1/stream/cnAsr"),
                                 QStringLiteral("wss://tai.test/aipaas/voice/v1/asr/fy")};
        const QStringList taiChat = {
            QStringLiteral("https://tai.test:443/aipaas/lm/v1/telechat/completions115")};
        const QStringList telecom = {QStringLiteral("wss://10.0.0.7/csrobot/cschannels/openapi/ws/asr")};

        row("1", "20000000000000001,BAIDU_TRANS", Engines::TRANS, "百度翻译", "20000000000000002", "bt-key",
            "bt-secret-1", bt);
        row("2", "aaaaaaaa,BAIDU_TRANS", Engines::TRANS, "讯飞翻译", "aaaaaaaa", "bt-key", "bt-secret-2", bt);
        row("3", "30000001,BAIDU_OCR", Engines::OCR, "百度OCR", "30000001", "bocr-key", "bocr-secret", {});
        row("4", "aaaaaaaa,AIUI", Engines::ASR, "讯飞 AIUI V1", "aaaaaaaa", "aiui-key-a", S, aiui);
        row("5", "bbbbbbbb,AIUI", Engines::ASR, "讯飞 AIUI 星火", "bbbbbbbb", "aiui-key-b", S, aiui);
        row("6", "cccccccc,XF_ASR", Engines::ASR, "讯飞 WebApi Tamix", "cccccccc", "xf-key-c", "xf-secret-c",
            iat);
        row("7", "dddddddd,XF_ASR", Engines::ASR, "讯飞 WebApi Tamix(无繁体)", "dddddddd", "xf-key-d",
            "xf-secret-d", iat);
        row("8", "dddddddd,AIUI", Engines::ASR, "Tamix AIUI", "dddddddd", "aiui-http-key-d", S,
            {QStringLiteral("http://aiui-http.test/v2/aiui")});
        row("9", "cccccccc,XF_TRANS", Engines::TRANS, "Tamix 讯飞机器翻译", "cccccccc", "xf-key-c",
            "xf-secret-c", {QStringLiteral("https://its.test/v1/its")});
        row("10", "default,GOOGLE_ASR", Engines::ASR, "Google语音识别", "default", S,
            QString::fromLatin1(kServiceAccount), {});
        row("11", "default,GOOGLE_TRANS", Engines::TRANS, "谷歌翻译", "default", S, S,
            {QStringLiteral("https://gweb.test/translate_a/single")});
        row("12", "v2,GOOGLE_TRANS", Engines::TRANS, "谷歌翻译", "v2", "google-api-key", S,
            {QStringLiteral("https://gt2.test/language/translate/v2")});
        row("13", "v3,GOOGLE_TRANS", Engines::TRANS, "谷歌翻译", "v3", "google-api-key", S,
            {QStringLiteral("https://gt3.test/v3/projects/1234567890123:translateText")});
        row("14", "default,MICROSOFT_ASR", Engines::ASR, "Microsoft语音识别", "default", "ms-key",
            "westeurope", {});
        row("15", "TELECOMCN,TELECOM_ASR", Engines::ASR, "TelecomEngine中文语音识别", "TELECOMCN",
            "tc-cn-key", "tc-cn-secret", telecom);
        row("16", "TELECOMEN,TELECOM_ASR", Engines::ASR, "TelecomEngine英文语音识别", "TELECOMEN",
            "tc-en-key", "tc-en-secret", telecom);
        row("17", "11111111,XFLONG_ASR", Engines::ASR, "讯飞长语音", "11111111", "xf-long-key", S,
            {QStringLiteral("wss://rtasr.test/v1/ws")});
        row("18", "g2222222,XFNATIONAL_ASR", Engines::ASR, "讯飞国际版", "g2222222", "xf-intl-key",
            "xf-intl-secret", {QStringLiteral("wss://intl.test/v2/iat")});
        row("19", "tai-app-1,TELECOMNEW_ASR", Engines::ASR, "新版TelecomEngine语音识别", "tai-app-1",
            "tai-key-1", S, tai);
        row("20", "tai-app-1,TELECOMNEW_TRANS", Engines::TRANS, "新版Telecom翻译", "tai-app-1", "tai-key-1",
            "self0000000000000000000000001", taiChat);
        row("21", "tai-app-2,TELECOMNEW_ASR", Engines::ASR, "新版TelecomEngine语音识别 Partner", "tai-app-2",
            "tai-key-2", S, tai);
        row("22", "tai-app-3,TELECOMNEW_TRANS", Engines::TRANS, "新版Telecom翻译 Partner", "tai-app-3",
            "tai-key-3", "self0000000000000000000000003", taiChat);
        row("23", "default,FUN_ASR", Engines::ASR, "公安Fun Asr", "default", S, S,
            {QStringLiteral("ws://funasr.test:10096")});
        row("24", "eeeeeeee,AIUI", Engines::ASR, "讯飞AIUIv1", "eeeeeeee", "xf-key-e", S, aiui);
        row("25", "eeeeeeee,XF_TRANS", Engines::TRANS, "Partner 讯飞机器翻译", "eeeeeeee", "xf-key-e",
            "xf-secret-e", {QStringLiteral("https://its2.test/v2/its")});
        row("26", "eeeeeeee,XF_OCR", Engines::OCR, "讯飞OCR", "eeeeeeee", "xf-key-e", "xf-secret-e", {});
    }

    // The built-in table with an installation's settings: every row, and 26 distinct keys.
    void builtInRows()
    {
        QFETCH(QString, key);
        QFETCH(int, category);
        QFETCH(QString, desc);
        QFETCH(QString, appId);
        QFETCH(QString, appKey);
        QFETCH(QString, appSecret);
        QFETCH(QStringList, urls);

        writeInstallation();
        Engines engines;
        QCOMPARE(engines.engines().size(), 26);
        const EngineConfig *entry = engines.engines().value(key);
        QVERIFY(entry);
        QCOMPARE(entry->category, category);
        QCOMPARE(Engines::engineTypeToString(entry->type), key.section(QLatin1Char(','), 1));
        QCOMPARE(entry->desc, desc);
        QCOMPARE(entry->appId, appId);
        QCOMPARE(entry->appKey, appKey);
        QCOMPARE(entry->appSecret, appSecret);
        QCOMPARE(QStringList(entry->url.toList()), urls);
        QVERIFY(!entry->isTransfer());

        const QString text = entry->toString();
        QCOMPARE(text, QStringLiteral("engine - {appId: %1, desc: %2}").arg(appId, desc));
        for (const QString &secret : {appKey, appSecret})
            QVERIFY(secret.isEmpty() || !text.contains(secret));
        for (const QString &url : urls)
            QVERIFY(!text.contains(url));
    }

    // The look-up and URL examples, as one table over the built-in table.
    void lookups_data()
    {
        QTest::addColumn<int>("category");
        QTest::addColumn<QString>("setting");
        QTest::addColumn<QString>("key"); // empty: no entry
        QTest::addColumn<int>("urlIndex");
        QTest::addColumn<QString>("url");
        QTest::addColumn<QStringList>("warning"); // texts of the one expected WARN line
        QTest::addColumn<bool>("urlError");

        const QString v2 = QStringLiteral("v2,GOOGLE_TRANS");
        const QString v2Url = QStringLiteral("https://gt2.test/language/translate/v2");
        const QStringList none;
        QTest::newRow("same category") << int(Engines::TRANS) << v2 << v2 << 0 << v2Url << none << false;
        QTest::newRow("category mismatch") << int(Engines::ASR) << v2 << v2 << 0 << v2Url
                                           << QStringList{"Expected engine category is", "Engines::ASR",
                                                          ", but get category is", "Engines::TRANS"}
                                           << false;
        QTest::newRow("transfer suffix, ordinary entry")
            << int(Engines::TRANS) << QStringLiteral("v2,GOOGLE_TRANS,transfer") << v2 << 0 << v2Url << none
            << false;
        QTest::newRow("empty setting")
            << int(Engines::TRANS) << QString() << QString() << 0 << QString() << none << false;
        QTest::newRow("no comma") << int(Engines::ASR) << QStringLiteral("default") << QString() << 0
                                  << QString()
                                  << QStringList{"Failed to get engine: category -", "Engines::ASR"} << false;
        QTest::newRow("unknown key") << int(Engines::OCR) << QStringLiteral("nobody,AIUI") << QString() << 0
                                     << QString()
                                     << QStringList{"Failed to get engine: category -", "Engines::OCR",
                                                    ", engineSetting", "nobody,AIUI"}
                                     << false;
        QTest::newRow("url index past the end")
            << int(Engines::TRANS) << v2 << v2 << 1 << QString() << none << true;
        QTest::newRow("url index -1") << int(Engines::TRANS) << v2 << v2 << -1 << QString() << none << true;
        QTest::newRow("google asr has no url")
            << int(Engines::ASR) << QStringLiteral("default,GOOGLE_ASR")
            << QStringLiteral("default,GOOGLE_ASR") << 0 << QString() << none << true;
        QTest::newRow("funasr") << int(Engines::ASR) << QStringLiteral("default,FUN_ASR")
                                << QStringLiteral("default,FUN_ASR") << 0
                                << QStringLiteral("ws://funasr.test:10096") << none << false;
        const QString xf = QStringLiteral("cccccccc,XF_ASR");
        QTest::newRow("xf asr url 0")
            << int(Engines::ASR) << xf << xf << 0 << QStringLiteral("wss://iat.test/v2/iat") << none << false;
        QTest::newRow("xf asr url 1") << int(Engines::ASR) << xf << xf << 1
                                      << QStringLiteral("wss://iat-minor.test/v2/iat") << none << false;
        QTest::newRow("xf asr url 2") << int(Engines::ASR) << xf << xf << 2 << QString() << none << true;
    }

    void lookups()
    {
        QFETCH(int, category);
        QFETCH(QString, setting);
        QFETCH(QString, key);
        QFETCH(int, urlIndex);
        QFETCH(QString, url);
        QFETCH(QStringList, warning);
        QFETCH(bool, urlError);

        writeInstallation();
        Engines engines;
        clearCapture();

        EngineConfig *entry = engines.getEngine(category, setting);
        QCOMPARE(entry, engines.engines().value(key));

        const QStringList warnings = logged(QsLogging::WarnLevel);
        QCOMPARE(warnings.size(), warning.isEmpty() ? 0 : 1);
        for (const QString &text : warning)
            QVERIFY2(warnings.first().contains(text), qPrintable(warnings.first()));
        if (!entry) {
            QVERIFY(setting.isEmpty() == allLines().isEmpty());
            return;
        }

        clearCapture();
        QCOMPARE(entry->getUrl(urlIndex), url);
        const QStringList errors =
            logged(QsLogging::ErrorLevel, QStringLiteral("EngineConfig::getUrl - Invalid url!"));
        QCOMPARE(errors.size(), urlError ? 1 : 0);
        QCOMPARE(events(), urlError ? QStringList{QStringLiteral("EngineConfig::getUrl - Invalid url! ")}
                                    : QStringList());
    }

    // Both files: their entries share one index, and a plain entry replaces the
    // enciphered one of the same key.
    void plainFileOverridesEncipheredFile()
    {
        QJsonObject cloudGoogle = item(QStringLiteral("default"), QStringLiteral("GOOGLE_TRANS"),
                                       QStringLiteral("TRANS"), QStringLiteral("cloud"));
        cloudGoogle[QStringLiteral("url")] = QJsonArray{QStringLiteral("https://cloud.test/t"), 5};
        QJsonObject cloudAiui = item(QStringLiteral("a1b2c3d4"), QStringLiteral("AIUI"),
                                     QStringLiteral("ASR"), QStringLiteral("aiui"));
        cloudAiui[QStringLiteral("engineId")] = QStringLiteral("relay");
        cloudAiui[QStringLiteral("appKey")] = QStringLiteral("key-in-clear");
        cloudAiui[QStringLiteral("appSecret")] = QStringLiteral("secret-in-clear");
        writeBytes(QStringLiteral("/config/engines.json"), encipheredList({cloudGoogle, cloudAiui, 7}));

        QJsonObject lower = item(QStringLiteral("low"), QStringLiteral("google_trans"),
                                 QStringLiteral("TRANS"), QStringLiteral("lower case"));
        writeBytes(QStringLiteral("/config/engines_plaintext.json"),
                   listJson({item(QStringLiteral("default"), QStringLiteral("GOOGLE_TRANS"),
                                  QStringLiteral("TRANS"), QStringLiteral("by hand")),
                             lower, QStringLiteral("not an object")}));

        Engines engines;
        const QMap<QString, EngineConfig *> index = engines.engines();
        QCOMPARE(QStringList(index.keys()), (QStringList{"default,GOOGLE_TRANS", "low,", "relay,AIUI"}));
        QCOMPARE(index.value(QStringLiteral("default,GOOGLE_TRANS"))->desc, QStringLiteral("by hand"));
        QVERIFY(index.value(QStringLiteral("default,GOOGLE_TRANS"))->url.isEmpty());

        const EngineConfig *aiui = index.value(QStringLiteral("relay,AIUI"));
        QCOMPARE(aiui->appId, QStringLiteral("a1b2c3d4"));
        QCOMPARE(aiui->appKey, QStringLiteral("key-in-clear"));
        QCOMPARE(aiui->appSecret, QStringLiteral("secret-in-clear"));
        QCOMPARE(aiui->category, int(Engines::ASR));

        const EngineConfig *low = index.value(QStringLiteral("low,"));
        QCOMPARE(low->type, -1);
        QCOMPARE(engines.getEngine(Engines::TRANS, QStringLiteral("low,GOOGLE_TRANS")), nullptr);

        QCOMPARE(logged(QsLogging::DebugLevel, QStringLiteral("loadEnginesFromFile(engines_plaintext.json)"))
                     .size(),
                 1);
        QVERIFY(logged(QsLogging::DebugLevel, QStringLiteral("loadDefaultEngines")).isEmpty());
        QVERIFY(logged(QsLogging::ErrorLevel).isEmpty());
    }

    void encipheredUrlsAndNonStringElements()
    {
        QJsonObject google = item(QStringLiteral("default"), QStringLiteral("GOOGLE_TRANS"),
                                  QStringLiteral("TRANS"), QStringLiteral("cloud"));
        google[QStringLiteral("url")] =
            QJsonArray{QStringLiteral("https://cloud.test/t"), 5, QStringLiteral("u3")};
        writeBytes(QStringLiteral("/config/engines.json"), encipheredList({google}));

        Engines engines;
        const EngineConfig *entry = engines.getEngine(Engines::TRANS, QStringLiteral("default,GOOGLE_TRANS"));
        QVERIFY(entry);
        QCOMPARE(entry->url, (QVector<QString>{QStringLiteral("https://cloud.test/t"), QString(), "u3"}));
        QVERIFY(entry->appKey.isEmpty() && entry->appSecret.isEmpty());
        // Absent credentials are not deciphered: nothing is logged.
        QVERIFY(logged(QsLogging::ErrorLevel).isEmpty());
        QVERIFY(logged(QsLogging::WarnLevel).isEmpty());
    }

    // A plain file with no entries still counts as read: the catalogue stays empty.
    void emptyPlainFileKeepsTheCatalogueEmpty()
    {
        writeBytes(QStringLiteral("/config/engines_plaintext.json"), listJson({}));
        Engines engines;
        QVERIFY(engines.engines().isEmpty());
        QCOMPARE(logged(QsLogging::ErrorLevel, QStringLiteral("Failed to open engines JSON file:")).size(),
                 1);
        QCOMPARE(logged(QsLogging::DebugLevel, QStringLiteral("engines_plaintext.json")).size(), 1);
        QVERIFY(logged(QsLogging::DebugLevel, QStringLiteral("loadDefaultEngines")).isEmpty());
    }

    void damagedEncipheredFile_data()
    {
        QTest::addColumn<QByteArray>("content");
        const QByteArray valid =
            encipheredList({item(QStringLiteral("default"), QStringLiteral("GOOGLE_TRANS"),
                                 QStringLiteral("TRANS"), QStringLiteral("cloud"))});
        QTest::newRow("not base64") << QByteArray("#### not an enciphered list ####");
        QTest::newRow("truncated") << valid.left(valid.size() - 7);
        QTest::newRow("one block cut off") << QByteArray::fromBase64(valid).chopped(16).toBase64();
        QTest::newRow("plain json") << listJson({});
        QTest::newRow("no datas") << AppHelper::encryptText(QStringLiteral("{\"md5\":\"x\"}")).toUtf8();
        QTest::newRow("empty") << QByteArray();
    }

    // A damaged enciphered list: one ERROR line and event naming the file, the
    // built-in table, and the file left as it was.
    void damagedEncipheredFile()
    {
        QFETCH(QByteArray, content);
        writeBytes(QStringLiteral("/config/engines.json"), content);

        Engines engines;
        QCOMPARE(engines.engines().size(), 26);
        const QString text =
            dataPath(QStringLiteral("/config/engines.json")) + QStringLiteral(" file is not valid.");
        const QStringList errors = logged(QsLogging::ErrorLevel);
        QCOMPARE(errors.size(), 1);
        QVERIFY2(errors.first().contains(text), qPrintable(errors.first()));
        QCOMPARE(events(), QStringList{text + QLatin1Char(' ')});
        QCOMPARE(readBytes(QStringLiteral("/config/engines.json")), content);
    }

    void invalidPlainFileNextToValidEncipheredFile()
    {
        writeBytes(QStringLiteral("/config/engines.json"),
                   encipheredList({item(QStringLiteral("default"), QStringLiteral("GOOGLE_TRANS"),
                                        QStringLiteral("TRANS"), QStringLiteral("cloud"))}));
        writeBytes(QStringLiteral("/config/engines_plaintext.json"), "{\"datas\": [");

        Engines engines;
        QCOMPARE(QStringList(engines.engines().keys()), QStringList{QStringLiteral("default,GOOGLE_TRANS")});
        const QStringList errors = logged(QsLogging::ErrorLevel);
        QCOMPARE(errors.size(), 1);
        QVERIFY(errors.first().contains(dataPath(QStringLiteral("/config/engines_plaintext.json")) +
                                        QStringLiteral(" file is not valid.")));
    }

    // Relay settings: an ordinary entry wins for an exact ",transfer"; otherwise one
    // relay record per setting, kept beside the ordinary entry.
    void relayRecords()
    {
        writeInstallation();
        Engines engines;
        EngineConfig *ordinary = engines.getEngine(Engines::TRANS, QStringLiteral("v2,GOOGLE_TRANS"));
        QVERIFY(ordinary);

        EngineConfig *relay = engines.getEngine(Engines::TRANS, QStringLiteral("v2,GOOGLE_TRANS,Transfer"));
        QVERIFY(relay && relay != ordinary);
        QVERIFY(relay->isTransfer());
        QCOMPARE(relay->toString(), QStringLiteral("engine - {transfer , type: GOOGLE_TRANS}"));
        QCOMPARE(relay->type, int(Engines::GOOGLE_TRANS));
        QCOMPARE(relay->category, int(Engines::TRANS));
        QCOMPARE(relay->appId, QStringLiteral("v2"));
        QVERIFY(relay->engineId.isEmpty());
        QCOMPARE(relay->url, ordinary->url);
        QCOMPARE(relay->appKey, ordinary->appKey);
        QCOMPARE(relay->desc, ordinary->desc);
        QCOMPARE(engines.getEngine(Engines::TRANS, QStringLiteral("v2,GOOGLE_TRANS,TRANSFER")), relay);
        QCOMPARE(engines.getEngine(Engines::TRANS, QStringLiteral("v2,GOOGLE_TRANS")), ordinary);

        clearCapture();
        EngineConfig *bare = engines.getEngine(Engines::ASR, QStringLiteral("relayonly,AIUI,transfer"));
        QVERIFY(bare && bare->isTransfer());
        QCOMPARE(bare->type, int(Engines::AIUI));
        QVERIFY(bare->url.isEmpty());
        QCOMPARE(engines.getEngine(Engines::ASR, QStringLiteral("relayonly,AIUI,transfer")), bare);
        QVERIFY(logged(QsLogging::WarnLevel).isEmpty());
        QCOMPARE(engines.engines().size(), 28);
    }

    void enumNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("category");
        QTest::addColumn<int>("type");
        QTest::newRow("ASR") << "ASR" << 0 << -1;
        QTest::newRow("TTS") << "TTS" << 3 << -1;
        QTest::newRow("CATEGORY_UNKNOWN") << "CATEGORY_UNKNOWN" << 4 << -1;
        QTest::newRow("AIUI") << "AIUI" << -1 << 0;
        QTest::newRow("AIUI_V2") << "AIUI_V2" << -1 << 9;
        QTest::newRow("TELECOMNEW_TRANS") << "TELECOMNEW_TRANS" << -1 << 18;
        QTest::newRow("ENGINE_UNKNOWN") << "ENGINE_UNKNOWN" << -1 << 19;
        QTest::newRow("lower case") << "asr" << -1 << -1;
        QTest::newRow("scoped") << "Engines::ASR" << -1 << -1;
        QTest::newRow("empty") << "" << -1 << -1;
    }

    void enumNames()
    {
        QFETCH(QString, name);
        QFETCH(int, category);
        QFETCH(int, type);
        QCOMPARE(Engines::engineCategoryFromString(name), category);
        QCOMPARE(Engines::engineTypeFromString(name), type);
        if (category >= 0)
            QCOMPARE(Engines::engineCategoryToString(category), name);
        if (type >= 0)
            QCOMPARE(Engines::engineTypeToString(type), name);
    }

    void namesOfValuesWithoutName()
    {
        QCOMPARE(Engines::engineTypeToString(-1), QString());
        QCOMPARE(Engines::engineTypeToString(20), QString());
        QCOMPARE(Engines::engineCategoryToString(5), QString());
    }
};

KELVARIN_TEST_MAIN(TestEngines)
#include "tst_app_engines.moc"
