// The recogniser factory: engine entries of every type become their recogniser, or nothing.

#include "CommException.h"
#include "LogCapture.h"
#include "TestMain.h"
#include "config/BaseSetting.h"
#include "config/Configurations.h"
#include "config/Engines.h"
#include "config/language/Languages.h"
#include "device/DeviceContext.h"
#include "logic/businessLogic/AsrEngine/AsrEngineHelper.h"
#include "logic/businessLogic/AsrEngine/IAsrEngine.h"
#include "util/AppHelper.h"

#include <QProcess>
#include <QTemporaryDir>

#include <memory>
#include <unistd.h>

using namespace KelvarinTest;

namespace {

const QString appId = QStringLiteral("a7c3e9f1");
const QString appKey = QStringLiteral("key0d4e8a2b6c1f5e9d3a7b2c6e0f4a8b1");
const QString appSecret = QStringLiteral("sec9b1c5d7e3f2a6b0c4d8e2f6a0b4c7d");
const QString url0 = QStringLiteral("wss://asr.example.test/v1/first");
const QString url1 = QStringLiteral("wss://asr.example.test/v1/second");

// A language entry and its engine entry, as the catalogue hands them out.
struct Setting
{
    EngineConfig engine;
    Languages::LanguageParam param;
    LanguageSetting setting;
    Setting(int type, int urlIndex)
        : engine(QStringLiteral("entry"), url0, appId, appKey, appSecret, QStringLiteral("desc"), type,
                 Engines::ASR)
    {
        engine.url.append(url1);
        param.uiName = QStringLiteral("普通话");
        param.engineName = QStringLiteral("mandarin");
        param.urlIndex = urlIndex;
        param.engineType = type;
        setting.param = &param;
        setting.engine = &engine;
    }
};

// The factory's own lines.
QStringList factoryLines(const LogCapture &log)
{
    return log.linesWith(QStringLiteral("AsrEngineHelper.cpp"));
}

} // namespace

class TestAsrFactory : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { IAsrEngine::registerMetaTypes(); }
    void init()
    {
        QDir(AppHelper::GetAppDataPath()).removeRecursively();
        Configurations::get()->load();
    }

    void everyType_data();
    void everyType();
    void addresslessTypesLookUpNoAddress_data();
    void addresslessTypesLookUpNoAddress();
    void urlIndex_data();
    void urlIndex();
    void noEngineEntry();
    void missingPluginMakesNothing();
    void forDevice_data();
    void forDevice();
};

void TestAsrFactory::everyType_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("className");     // empty: no engine
    QTest::addColumn<QStringList>("arguments"); // url, appId, appKey, appSecret as made
    QTest::addColumn<QString>("logText");
    QTest::addColumn<int>("logLevel");
    QTest::addColumn<bool>("selectLang");

    const QStringList four{url0, appId, appKey, appSecret};
    const QStringList three{url0, appId, appKey, QString()};
    const int trace = QsLogging::TraceLevel;
    const int debug = QsLogging::DebugLevel;
    QTest::newRow("0 AIUI") << 0 << "AIUIEngine" << three << "Create IAsrEngine::AIUI -" << trace << false;
    QTest::newRow("1 XF") << 1 << "XFEngine" << four << "Create IAsrEngine::XF -" << trace << false;
    QTest::newRow("2 Google") << 2 << "GoogleEngine" << QStringList{QString(), appId, QString(), appSecret}
                              << "Create IAsrEngine::Google" << debug << false;
    QTest::newRow("3 Microsoft") << 3 << "MicrosoftEngine"
                                 << QStringList{QString(), QString(), appKey, appSecret}
                                 << "Create IAsrEngine::Microsoft" << debug << false;
    QTest::newRow("4 Telecom") << 4 << "TelecomEngine" << four << "" << -1 << false;
    QTest::newRow("5 XFLong") << 5 << "XFLongEngine" << three << "Create IAsrEngine::XFLONG_ASR -" << debug
                              << true;
    QTest::newRow("6 XFNational") << 6 << "XFNationalEngine" << four << "Create IAsrEngine::XFNATIONAL_ASR -"
                                  << debug << true;
    QTest::newRow("7 TelecomNew") << 7 << "TelecomNewEngine" << three << "Create IAsrEngine::TELECOMNEW_ASR -"
                                  << debug << false;
    QTest::newRow("8 FunASR") << 8 << "FunASREngine" << three << "Create IAsrEngine::FunASREngine -" << debug
                              << false;
    QTest::newRow("9 AIUIV2") << 9 << "AIUIV2Engine" << four << "Create IAsrEngine::AIUIV2Engine -" << debug
                              << true;
    QTest::newRow("10 XF_TRANS") << 10 << "" << QStringList() << "" << -1 << false;
    QTest::newRow("12 BAIDU_OCR") << 12 << "" << QStringList() << "" << -1 << false;
    QTest::newRow("15 GOOGLE_TTS") << 15 << "" << QStringList() << "" << -1 << false;
}

// Made again and again (each recognition makes one), Google and Microsoft recognisers never look
// up an address, so a missing one is no error; a type that needs one still reports it.
void TestAsrFactory::addresslessTypesLookUpNoAddress_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("errors");
    QTest::newRow("Google") << 2 << 0;
    QTest::newRow("Microsoft") << 3 << 0;
    QTest::newRow("XF") << 1 << 3;
}

void TestAsrFactory::addresslessTypesLookUpNoAddress()
{
    QFETCH(int, type);
    QFETCH(int, errors);
    Setting s(type, 7);
    LogCapture log;
    for (int i = 0; i < 3; ++i)
        std::unique_ptr<IAsrEngine>(AsrEngineHelper::createAsrEngine(&s.setting));
    QCOMPARE(log.linesWith(QStringLiteral("Invalid url!")).size(), errors);
}

void TestAsrFactory::everyType()
{
    QFETCH(int, type);
    QFETCH(QString, className);
    QFETCH(QStringList, arguments);
    QFETCH(QString, logText);
    QFETCH(int, logLevel);
    QFETCH(bool, selectLang);

    Setting s(type, 0);
    LogCapture log;
    std::unique_ptr<IAsrEngine> engine(AsrEngineHelper::createAsrEngine(&s.setting));
    if (className.isEmpty()) {
        QVERIFY(!engine);
    } else {
        QVERIFY(engine);
        QCOMPARE(QString::fromLatin1(engine->metaObject()->className()), className);
        QCOMPARE(int(engine->engineType()), type);
        QCOMPARE((QStringList{engine->url(), engine->appId(), engine->appKey(), engine->appSecret()}),
                 arguments);
        QVERIFY(!engine->context());
        QVERIFY(!engine->callback());
    }

    const QStringList lines = factoryLines(log);
    if (logLevel < 0) {
        QVERIFY2(lines.isEmpty(), qPrintable(lines.join(QLatin1Char('\n'))));
    } else {
        const QStringList made = log.linesAt(QsLogging::Level(logLevel), logText);
        QCOMPARE(made.size(), 1);
        // The entry's URL at the language's index; the types made without one name none.
        const bool addressed = type != 2 && type != 3;
        QVERIFY2(made.first().trimmed().endsWith(addressed ? logText + QLatin1Char(' ') + url0 : logText),
                 qPrintable(made.first()));
        QCOMPARE(log.linesWith(QStringLiteral("selectLang: ") + s.param.paramText()).size(),
                 selectLang ? 1 : 0);
    }
    for (const QString &line : log.lines()) {
        QVERIFY2(!line.contains(appKey) && !line.contains(appSecret), qPrintable(line));
    }
}

void TestAsrFactory::urlIndex_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("url");
    for (int type : {0, 1, 5, 6, 8}) {
        const QString name = Engines::engineTypeToString(type);
        QTest::newRow(qPrintable(name + QStringLiteral(" second"))) << type << 1 << url1;
        QTest::newRow(qPrintable(name + QStringLiteral(" out of range"))) << type << 2 << QString();
        QTest::newRow(qPrintable(name + QStringLiteral(" negative"))) << type << -1 << QString();
    }
}

void TestAsrFactory::urlIndex()
{
    QFETCH(int, type);
    QFETCH(int, index);
    QFETCH(QString, url);
    Setting s(type, index);
    LogCapture log;
    std::unique_ptr<IAsrEngine> engine(AsrEngineHelper::createAsrEngine(&s.setting));
    QVERIFY(engine);
    QCOMPARE(engine->url(), url);
    const int errors =
        log.linesAt(QsLogging::ErrorLevel, QStringLiteral("EngineConfig::getUrl - Invalid url!")).size();
    QCOMPARE(errors, url.isEmpty() ? 1 : 0);
}

void TestAsrFactory::noEngineEntry()
{
    QVERIFY(!AsrEngineHelper::createAsrEngine(nullptr));
    LanguageSetting empty;
    QVERIFY(!AsrEngineHelper::createAsrEngine(&empty));
    // The overload of the dispatcher leaves the context to the caller.
    Setting s(Engines::FUN_ASR, 0);
    DeviceContext context;
    std::unique_ptr<IAsrEngine> engine(AsrEngineHelper::createAsrEngine(&s.setting, &context));
    QVERIFY(engine);
    QVERIFY(!engine->context());
}

// A program folder without the plug-in: the factory makes nothing, the file is tried once and
// reported by one warning, and nothing leaks (the peer runs under the sanitizers' leak check).
void TestAsrFactory::missingPluginMakesNothing()
{
    const QString bin = QCoreApplication::applicationDirPath();
    QTemporaryDir dir(bin + QStringLiteral("/../orvane-missing-XXXXXX"));
    QVERIFY(dir.isValid());
    const QString peer = dir.filePath(QStringLiteral("peer_asr_factory"));
    const QString original = bin + QStringLiteral("/peer_asr_factory");
    if (::link(QFile::encodeName(original).constData(), QFile::encodeName(peer).constData()) != 0)
        QVERIFY(QFile::copy(original, peer));
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LD_LIBRARY_PATH"), bin);
    process.setProcessEnvironment(env);
    process.start(peer, QStringList());
    QVERIFY(process.waitForFinished(120000));
    const QString out = QString::fromUtf8(process.readAllStandardOutput());
    const QString err = QString::fromUtf8(process.readAllStandardError());
    QVERIFY2(process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0, qPrintable(out + err));
    QCOMPARE(out.split(QLatin1Char('\n'), Qt::SkipEmptyParts),
             QStringList({QStringLiteral("1 made nothing"), QStringLiteral("2 made nothing"),
                          QStringLiteral("3 made nothing")}));
    QCOMPARE(err.count(QStringLiteral("PluginLoader Failed to loaded!")), 1);
}

void TestAsrFactory::forDevice_data()
{
    QTest::addColumn<QString>("languageAndAccent");
    QTest::addColumn<QString>("className");
    QTest::newRow("the language") << "xx-TEST"
                                  << "FunASREngine";
    QTest::newRow("with an unknown accent") << "xx-TEST,other"
                                            << "FunASREngine";
    QTest::newRow("unknown language") << "yy-NONE"
                                      << "";
}

// The dispatcher's maker: the device's language through the catalogue to its recogniser.
void TestAsrFactory::forDevice()
{
    QFETCH(QString, languageAndAccent);
    QFETCH(QString, className);
    Engines::get()->addEngineWithUrl(QStringLiteral("funtest"), QStringLiteral("FunASR test"), appId, url0,
                                     appKey, QString(), Engines::FUN_ASR, Engines::ASR);
    Languages catalogue;
    catalogue.addLanguage(Engines::FUN_ASR, QStringLiteral("测试语,FunTest"), QStringLiteral("xx-TEST"),
                          QStringLiteral("Test"), 0);
    catalogue.addLanguageSetting(QStringLiteral("测试语,FunTest"), QStringLiteral("ASR"), 1,
                                 QStringLiteral("funtest,FUN_ASR"));
    BaseSetting setting;
    setting.asr_languageAndAccent = languageAndAccent;
    DeviceContext context;
    context.setting = &setting;
    LogCapture log;
    std::unique_ptr<IAsrEngine> engine(AsrEngineHelper::createForDevice(&context, &catalogue));
    if (className.isEmpty()) {
        QVERIFY(!engine);
        QCOMPARE(log.linesAt(QsLogging::FatalLevel, QStringLiteral("No Lanuage is Found")).size(), 1);
    } else {
        QVERIFY(engine);
        QCOMPARE(QString::fromLatin1(engine->metaObject()->className()), className);
        QCOMPARE(engine->url(), url0);
    }
    QVERIFY(!AsrEngineHelper::createForDevice(nullptr, &catalogue));
}

KELVARIN_TEST_MAIN(TestAsrFactory)
#include "tst_app_asr_factory.moc"
