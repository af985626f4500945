#include "LangHelper.h"
#include "QsLog.h"
#include "TestMain.h"

#include <QFile>
#include <QTemporaryDir>

using namespace QsLogging;

namespace {

QStringList s_warnLines;
QStringList s_infoLines;
void captureWarn(const QString &message, Level level)
{
    if (level == WarnLevel)
        s_warnLines << message;
    else if (level == InfoLevel)
        s_infoLines << message;
}

} // namespace

class TestCommLangHelper : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_folder;

    void write(const QString &name, const QByteArray &content)
    {
        QFile file(m_folder + name);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QCOMPARE(file.write(content), qint64(content.size()));
    }
    // Loads a known table so a test can see whether a later load replaced it.
    void loadKnownTable()
    {
        write(QStringLiteral("known.json"), "{\"known\":\"yes\"}");
        LangHelper::loadLangJson(m_folder, QStringLiteral("known"));
        QCOMPARE(LangHelper::getUIString(QStringLiteral("known"), QString()), QStringLiteral("yes"));
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_folder = m_dir.path() + QStringLiteral("/language/");
        QVERIFY(QDir().mkpath(m_folder));
        Logger::destroyInstance();
        Logger::instance().addDestination(DestinationFactory::MakeFunctorDestination(&captureWarn));
    }
    void init()
    {
        s_warnLines.clear();
        s_infoLines.clear();
        for (const QString &name : QDir(m_folder).entryList(QDir::Files))
            QFile::remove(m_folder + name);
    }

    void lookups_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<bool>("contained");
        QTest::newRow("present") << QStringLiteral("tijiaocg") << QStringLiteral("Submitted!") << true;
        QTest::newRow("blanks around the key")
            << QStringLiteral("  tijiaocg \t") << QStringLiteral("Submitted!") << true;
        QTest::newRow("missing gives the default")
            << QStringLiteral("i18n_none") << QStringLiteral("默认") << false;
        QTest::newRow("number value gives empty") << QStringLiteral("i18n_count") << QString() << true;
        QTest::newRow("unicode") << QStringLiteral("i18n_zh") << QStringLiteral("中文") << true;
    }
    void lookups()
    {
        QFETCH(QString, key);
        QFETCH(QString, expected);
        QFETCH(bool, contained);
        write(QStringLiteral("de.json"),
              "{\"tijiaocg\":\"Submitted!\",\"i18n_count\":3,\"i18n_zh\":\"中文\"}");
        LangHelper::loadLangJson(m_folder, QStringLiteral("de"));
        QCOMPARE(LangHelper::getUIString(key, QStringLiteral("默认")), expected);
        QCOMPARE(LangHelper::containCode(key), contained);
    }

    void missingLanguageFallsBackToEnglish()
    {
        write(QStringLiteral("en.json"), "{\"k\":\"english\"}");
        LangHelper::loadLangJson(m_folder, QStringLiteral("kor"));
        QCOMPARE(LangHelper::getUIString(QStringLiteral("k"), QStringLiteral("默认")),
                 QStringLiteral("english"));
        QCOMPARE(s_warnLines, QStringList());
    }

    void noFileKeepsTableAndWarns()
    {
        loadKnownTable();
        LangHelper::loadLangJson(m_folder, QStringLiteral("kor"));
        QCOMPARE(LangHelper::getUIString(QStringLiteral("known"), QString()), QStringLiteral("yes"));
        QCOMPARE(s_warnLines.size(), 1);
        QVERIFY2(s_warnLines.first().endsWith(QStringLiteral("open language file ") + m_folder +
                                              QStringLiteral("en.json failed! ")),
                 qPrintable(s_warnLines.first()));
    }

    void badFileEmptiesTable_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("not JSON") << QByteArray("{\"known\":");
        QTest::newRow("array at the top") << QByteArray("[\"known\"]");
        QTest::newRow("empty file") << QByteArray();
    }
    void badFileEmptiesTable()
    {
        QFETCH(QByteArray, content);
        loadKnownTable();
        write(QStringLiteral("fr.json"), content);
        if (content.startsWith('{'))
            QTest::ignoreMessage(QtWarningMsg,
                                 QRegularExpression(QStringLiteral("^JsonHelper::Parse Error:")));
        LangHelper::loadLangJson(m_folder, QStringLiteral("fr"));
        QVERIFY(!LangHelper::containCode(QStringLiteral("known")));
        QCOMPARE(LangHelper::getUIString(QStringLiteral("known"), QStringLiteral("默认")),
                 QStringLiteral("默认"));
    }

    void quotedFileLoadsLikeObject()
    {
        // An object written as one JSON string, with its quotes and backslashes escaped.
        write(QStringLiteral("ja.json"),
              "\"{\\\"k\\\":\\\"a \\\\\\\"b\\\\\\\"\\\",\\\"z\\\":\\\"中\\\"}\"\r\n");
        LangHelper::loadLangJson(m_folder, QStringLiteral("ja"));
        QCOMPARE(LangHelper::getUIString(QStringLiteral("k"), QString()), QStringLiteral("a \"b\""));
        QCOMPARE(LangHelper::getUIString(QStringLiteral("z"), QString()), QStringLiteral("中"));
    }

    void plainFileKeepsEscapes()
    {
        write(QStringLiteral("it.json"), "{\"path\":\"C:\\\\dati\\\\\",\"q\":\"\\\"ok\\\"\"}");
        LangHelper::loadLangJson(m_folder, QStringLiteral("it"));
        QCOMPARE(LangHelper::getUIString(QStringLiteral("path"), QString()), QStringLiteral("C:\\dati\\"));
        QCOMPARE(LangHelper::getUIString(QStringLiteral("q"), QString()), QStringLiteral("\"ok\""));
    }

    // Without a chosen language (no language list yet) no pack is read, the English one neither:
    // the built-in texts show, said in one line.
    void emptyCodeShowsTheBuiltInTexts()
    {
        loadKnownTable();
        write(QStringLiteral("en.json"), "{\"k\":\"english\"}");
        s_infoLines.clear();
        LangHelper::loadLangJson(m_folder, QString());
        QCOMPARE(LangHelper::getUIString(QStringLiteral("k"), QStringLiteral("默认")),
                 QStringLiteral("默认"));
        QCOMPARE(LangHelper::getUIString(QStringLiteral("known"), QStringLiteral("默认")),
                 QStringLiteral("默认"));
        QCOMPARE(s_warnLines, QStringList());
        QCOMPARE(s_infoLines.filter(QStringLiteral("built-in texts")).size(), 1);
    }

    void codeOutsideTheFolderIsNotRead_data()
    {
        QTest::addColumn<QString>("language");
        QTest::newRow("parent folder") << QStringLiteral("../secret");
        QTest::newRow("absolute") << QStringLiteral("/tmp/secret");
    }
    void codeOutsideTheFolderIsNotRead()
    {
        QFETCH(QString, language);
        QFile secret(m_dir.path() + QStringLiteral("/secret.json"));
        QVERIFY(secret.open(QIODevice::WriteOnly));
        secret.write("{\"k\":\"secret\"}");
        secret.close();
        write(QStringLiteral("en.json"), "{\"k\":\"english\"}");
        LangHelper::loadLangJson(m_folder, language);
        QCOMPARE(LangHelper::getUIString(QStringLiteral("k"), QString()), QStringLiteral("english"));
        QCOMPARE(s_warnLines.size(), 1);
    }
};

KELVARIN_TEST_MAIN(TestCommLangHelper)
#include "tst_comm_langhelper.moc"
