#include "LaunchRecorders.h"
#include "LogCapture.h"
#include "LogMarkers.h"
#include "TestMain.h"
#include "config/BaseSetting.h"
#include "device/DeviceContext.h"
#include "form/floating/TypingTextWidget.h"
#include "logic/businessLogic/AsrEngine/IAsrEngine.h"
#include "logic/businessLogic/workflow/WorkData.h"
#include "logic/businessLogic/workflow/search/SearchImp.h"
#include "orm/data/LocalVoLists.h"

#include <QPointer>
#include <QTemporaryDir>
#include <QThread>
#include <QUrlQuery>

namespace {

const QString kEngine = QStringLiteral("https://search.example.test/s?wd=");

struct Keyword
{
    int type;
    QString keyword;
    QString content;
};
using Keywords = QList<Keyword>;

// What a search did: "url <address>", "program <path>" or nothing.
using Outcome = QStringList;

void setList(DataHandler<KeywordVO> &handler, const Keywords &keywords)
{
    QMutexLocker lock(&handler.mutex());
    handler.list.clear();
    for (const Keyword &k : keywords)
        handler.list << KeywordVO(k.type, k.keyword, k.content, QString());
}

// Delivers one recognition result to the stage, as the recogniser node does; true when the
// stage passed nothing on.
bool deliver(SearchImp &stage, DeviceContext *context, const QString &text, bool final)
{
    AsrResult result;
    result.text = text;
    result.finishText = final ? text : QString();
    result.isCorrectFinish = final;
    auto data = QSharedPointer<WorkData>::create(context);
    data->nodeType = NodeType_Asr;
    data->payload = &result;
    return stage.messageHandle(data).isNull();
}

} // namespace

Q_DECLARE_METATYPE(Keywords)

class TestSearchImp : public QObject
{
    Q_OBJECT

    BaseSetting setting;
    DeviceContext context;
    QTemporaryDir dir;
    KelvarinTest::ProgramRecorder programs;
    QString executable; // a stand-in program ("tool.exe")
    QString plainFile;  // "a.b.exe" that is not executable

    Outcome outcome(const KelvarinTest::UrlRecorder &urls) const
    {
        Outcome done;
        for (const QUrl &url : urls.urls)
            done << QStringLiteral("url ") + url.toString(QUrl::FullyEncoded);
        if (programs.hasRun(executable))
            done << QStringLiteral("program ") + programs.arguments(executable).join(QLatin1Char('|'));
        return done;
    }

private slots:
    void initTestCase()
    {
        setting.search_engine = kEngine;
        context.setting = &setting;
        QVERIFY(dir.isValid() && programs.isValid());
        executable = dir.filePath(QStringLiteral("tool.exe"));
        QVERIFY(programs.addProgramAt(executable));
        plainFile = dir.filePath(QStringLiteral("a.b.exe"));
        QFile file(plainFile);
        QVERIFY(file.open(QIODevice::WriteOnly));
    }

    void init() { programs.clear(); }

    void cleanup()
    {
        setList(LocalVoLists::getInstance()->keywords, {});
        setList(LocalVoLists::getInstance()->autoKeywords, {});
    }

    void keywords_data()
    {
        QTest::addColumn<Keywords>("keywords");
        QTest::addColumn<Keywords>("autoKeywords");
        QTest::addColumn<QString>("query");
        QTest::addColumn<bool>("matched");
        QTest::addColumn<Outcome>("expected");

        const QString folder = dir.path() + QStringLiteral("/notes folder");
        const QString folderUrl =
            QStringLiteral("url ") + QUrl::fromLocalFile(folder).toString(QUrl::FullyEncoded);
        const QString plainUrl =
            QStringLiteral("url ") + QUrl::fromLocalFile(plainFile).toString(QUrl::FullyEncoded);
        QTest::newRow("keyword in the query opens the folder")
            << Keywords{{1, "notes", folder}} << Keywords{} << "open my notes" << true << Outcome{folderUrl};
        QTest::newRow("query in the keyword") << Keywords{{1, "open my notes and more", folder}} << Keywords{}
                                              << "open my notes" << true << Outcome{folderUrl};
        QTest::newRow("case ignored, blanks trimmed") << Keywords{{1, "  NOTES ", folder}} << Keywords{}
                                                      << "Open My Notes" << true << Outcome{folderUrl};
        QTest::newRow("keywords before automatic keywords")
            << Keywords{{2, "notes", "first.example.test"}} << Keywords{{2, "notes", "second.example.test"}}
            << "notes" << true << Outcome{"url http://first.example.test"};
        QTest::newRow("automatic keywords when the list has none")
            << Keywords{{2, "mail", "mail.example.test"}}
            << Keywords{{2, "notes", "https://auto.example.test/x"}} << "notes" << true
            << Outcome{"url https://auto.example.test/x"};
        QTest::newRow("first match in list order")
            << Keywords{{2, "my", "a.example.test"}, {2, "notes", "b.example.test"}} << Keywords{}
            << "my notes" << true << Outcome{"url http://a.example.test"};
        QTest::newRow("type 0 starts the executable")
            << Keywords{{0, "tool", executable}} << Keywords{} << "start tool" << true
            << Outcome{"program " + executable};
        QTest::newRow("type 3 starts the executable") << Keywords{{3, "tool", executable}} << Keywords{}
                                                      << "tool" << true << Outcome{"program " + executable};
        QTest::newRow("a.b.exe not executable opens with the handler")
            << Keywords{{0, "thing", plainFile}} << Keywords{} << "thing" << true << Outcome{plainUrl};
        QTest::newRow("type 2 opens the address")
            << Keywords{{2, "news", "https://news.example.test/"}} << Keywords{} << "news" << true
            << Outcome{"url https://news.example.test/"};
        QTest::newRow("type 7 does nothing and counts") << Keywords{{7, "news", "https://news.example.test/"}}
                                                        << Keywords{} << "news" << true << Outcome{};
        QTest::newRow("empty keyword is skipped")
            << Keywords{{2, "  ", "https://every.example.test/"}} << Keywords{} << "weather" << false
            << Outcome{"url " + kEngine + "weather"};
        QTest::newRow("no match searches, encoded")
            << Keywords{{2, "news", "n.example.test"}} << Keywords{} << "a&b#c d" << false
            << Outcome{"url " + kEngine + "a%26b%23c%20d"};
        QTest::newRow("nothing recognised does nothing")
            << Keywords{} << Keywords{} << "" << false << Outcome{};
    }
    // The keyword lists decide the action; otherwise the search engine gets the query.
    void keywords()
    {
        QFETCH(Keywords, keywords);
        QFETCH(Keywords, autoKeywords);
        QFETCH(QString, query);
        QFETCH(bool, matched);
        QFETCH(Outcome, expected);
        setList(LocalVoLists::getInstance()->keywords, keywords);
        setList(LocalVoLists::getInstance()->autoKeywords, autoKeywords);
        KelvarinTest::UrlRecorder urls;
        SearchImp stage;
        stage.setContext(&context);

        QCOMPARE(stage.search(query), matched);
        if (expected.size() == 1 && expected.first().startsWith(QLatin1String("program ")))
            QTRY_VERIFY_WITH_TIMEOUT(programs.hasRun(executable), 15000);
        QCOMPARE(outcome(urls), expected);
    }

    // The search address's query parameter carries the whole query as one value.
    void queryIsOneValue()
    {
        KelvarinTest::UrlRecorder urls;
        SearchImp stage;
        stage.setContext(&context);
        QVERIFY(!stage.search(QStringLiteral("a&b#c=d 中文")));
        QCOMPARE(urls.urls.size(), 1);
        QCOMPARE(QUrlQuery(urls.urls.first()).queryItemValue(QStringLiteral("wd"), QUrl::FullyDecoded),
                 QStringLiteral("a&b#c=d 中文"));
        QCOMPARE(urls.urls.first().fragment(), QString());
    }

    // A keyword's address is opened whole and logged without its secrets.
    void keywordAddressStaysOutOfTheLog()
    {
        const QString address =
            QStringLiteral("https://u:%1@news.example.test/?token=%2&x=1")
                .arg(KelvarinTest::LogMarkers::secret(), KelvarinTest::LogMarkers::token());
        setList(LocalVoLists::getInstance()->keywords, {{2, "news", address}});
        KelvarinTest::UrlRecorder urls;
        SearchImp stage;
        stage.setContext(&context);
        KelvarinTest::LogCapture log(QsLogging::TraceLevel);
        QVERIFY(stage.search(QStringLiteral("news")));
        QCOMPARE(outcome(urls), Outcome{QStringLiteral("url ") + address});
        QVERIFY(!log.linesWith(QStringLiteral("Open :")).isEmpty());
        const QStringList leaked = KelvarinTest::LogMarkers::leaks(log);
        QVERIFY2(leaked.isEmpty(), qPrintable(leaked.join(QLatin1Char('\n'))));
    }

    void programThatCannotStart()
    {
        setList(LocalVoLists::getInstance()->keywords,
                {{0, "tool", dir.filePath(QStringLiteral("missing/tool"))}, {1, "notes", QString()}});
        SearchImp stage;
        KelvarinTest::LogCapture log;
        QVERIFY(stage.search(QStringLiteral("tool")));
        QCOMPARE(log.linesAt(QsLogging::ErrorLevel, QStringLiteral("程序启动失败 ")).size(), 1);
        QVERIFY(stage.search(QStringLiteral("notes")));
        QCOMPARE(log.linesAt(QsLogging::ErrorLevel, QStringLiteral("目录打开失败 ")).size(), 1);
    }

    // A run: final sentences are collected without punctuation; a final result after the stop
    // but before the programmed 800 ms have passed is still part of the search; the bubble
    // hides on the programmed 2000 ms.
    void runSearchesAfterStop()
    {
        KelvarinTest::UrlRecorder urls;
        SearchImp stage;
        stage.setContext(&context);
        stage.dialog()->show();
        QVERIFY(stage.startHandle());
        QVERIFY(stage.isRunning());
        QVERIFY(stage.dialog()->isVisible());
        QVERIFY(deliver(stage, &context, QStringLiteral("hel"), false));
        QVERIFY(deliver(stage, &context, QStringLiteral("hello,"), true));
        QVERIFY(stage.stopHandle());
        QVERIFY(!stage.isRunning());
        QCOMPARE(stage.searchTimer()->interval(), 800);
        QVERIFY(stage.searchTimer()->isSingleShot());
        QVERIFY(stage.searchTimer()->isActive());

        QVERIFY(deliver(stage, &context, QStringLiteral("world!"), true));
        QTRY_COMPARE_WITH_TIMEOUT(urls.urls.size(), 1, 15000);
        QCOMPARE(urls.urls.first().toString(QUrl::FullyEncoded), kEngine + QStringLiteral("helloworld"));
        // The late result's text, then an empty text, reached the bubble.
        QTRY_COMPARE(stage.dialog()->text(), QString());

        QCOMPARE(stage.hideTimer()->interval(), 2000);
        QCOMPARE(stage.hideTimer()->timerType(), Qt::CoarseTimer);
        QVERIFY(stage.hideTimer()->isActive());
        stage.dialog()->show();
        QTRY_VERIFY_WITH_TIMEOUT(!stage.dialog()->isVisible(), 15000);

        // The next run starts with no final text.
        QVERIFY(stage.startHandle());
        QCOMPARE(stage.texts().searchText, QString());
        QVERIFY(stage.stopHandle());
    }

    // Without a final sentence the last interim text is searched; without any text nothing is.
    void interimTextOrNothing()
    {
        KelvarinTest::UrlRecorder urls;
        SearchImp stage;
        stage.setContext(&context);
        stage.startHandle();
        QVERIFY(deliver(stage, &context, QStringLiteral("wea?"), false));
        stage.stopHandle();
        QTRY_COMPARE_WITH_TIMEOUT(urls.urls.size(), 1, 15000);
        QCOMPARE(urls.urls.first().toString(QUrl::FullyEncoded), kEngine + QStringLiteral("wea"));

        SearchImp silent;
        silent.setContext(&context);
        silent.startHandle();
        silent.stopHandle();
        QTRY_VERIFY_WITH_TIMEOUT(!silent.searchTimer()->isActive(), 15000);
        QCOMPARE(urls.urls.size(), 1);
    }

    // The timers belong to the stage: a stage removed before its search takes them along.
    void timersGoWithTheStage()
    {
        auto *stage = new SearchImp;
        stage->setContext(&context);
        stage->startHandle();
        stage->stopHandle();
        QPointer<const QTimer> timer(stage->searchTimer());
        QVERIFY(timer && timer->isActive());
        delete stage;
        QVERIFY(timer.isNull());
    }

    void levelToBubble()
    {
        SearchImp stage;
        stage.recordingVolume(37);
        QTRY_COMPARE(stage.dialog()->volumeLevel(), 7);
        stage.recordingVolume(-9);
        QTRY_COMPARE(stage.dialog()->volumeLevel(), -1);
    }

    // Results from the recogniser's worker thread are collected whole while the GUI thread
    // reads the texts; nothing the user said or their keywords reach the log.
    void workerThreadAndLog()
    {
        setList(LocalVoLists::getInstance()->keywords, {{2, "secretword", "https://k.example.test/"}});
        KelvarinTest::UrlRecorder urls;
        SearchImp stage;
        stage.setContext(&context);
        stage.startHandle();
        KelvarinTest::LogCapture log;
        QThread *worker = QThread::create([&] {
            for (int i = 0; i < 200; ++i)
                deliver(stage, &context, QStringLiteral("x"), true);
            deliver(stage, &context, QStringLiteral("private words"), true);
        });
        worker->start();
        while (!worker->isFinished())
            QVERIFY(stage.texts().searchText.size() <= 213);
        worker->wait();
        delete worker;
        QCOMPARE(stage.texts().searchText, QString(200, QLatin1Char('x')) + QStringLiteral("private words"));
        QVERIFY(!stage.search(QStringLiteral("private words")));
        for (const QString &line : log.lines()) {
            QVERIFY2(!line.contains(QLatin1String("private")), qPrintable(line));
            QVERIFY2(!line.contains(QLatin1String("secretword")), qPrintable(line));
        }
        QVERIFY(!log.linesWith(QStringLiteral("Compare:")).isEmpty());
        QVERIFY(!log.linesWith(QStringLiteral("result = ")).isEmpty());
        stage.stopHandle();
    }
};

KELVARIN_TEST_MAIN(TestSearchImp)
#include "tst_app_searchimp.moc"
