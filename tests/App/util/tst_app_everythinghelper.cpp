#include "EverythingInterface.h"
#include "FileSearchTree.h"
#include "LogCapture.h"
#include "TestMain.h"
#include "config/Configurations.h"
#include "config/EngineDefaults.h"
#include "orm/data/LocalVoLists.h"
#include "util/EverythingHelper.h"
#include "util/PluginLoader.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QMutex>
#include <QProxyStyle>
#include <QSettings>
#include <QTemporaryDir>
#include <QThread>

#include <atomic>
#include <climits>
#include <memory>

namespace {

QStringList namesOf(const QList<SearchResult> &results)
{
    QStringList names;
    for (const SearchResult &result : results)
        names << (result.appName.isEmpty() ? result.fileName : result.appName);
    return names;
}

QStringList pageNames(int from, int to)
{
    return KelvarinTest::FileSearchTree::pageNames(from, to);
}

// Records the threads that ask the style for its standard icons.
class ThreadRecordingStyle : public QProxyStyle
{
public:
    QIcon standardIcon(StandardPixmap icon, const QStyleOption *option, const QWidget *widget) const override
    {
        QMutexLocker lock(&m_mutex);
        m_threads << QThread::currentThread();
        return QProxyStyle::standardIcon(icon, option, widget);
    }
    QList<QThread *> threads() const
    {
        QMutexLocker lock(&m_mutex);
        return m_threads;
    }

private:
    mutable QMutex m_mutex;
    mutable QList<QThread *> m_threads;
};

} // namespace

class TestAppEverythingHelper : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        KelvarinTest::FileSearchTree files;
        QVERIFY(files.build(KelvarinTest::homeDir()));
        m_tree = files.tree;
        m_icon = files.icon;

        LocalVoLists::getInstance()->load();
        LocalVoLists::getInstance()->autoKeywords.add(
            KeywordVO(0, QStringLiteral("WordPad"), QStringLiteral("open"), QString()));

        // The index's limits come from the settings.
        Configurations::get()->setValue(QStringLiteral("/Setting/FileIndexMaxAgeSecs"), 7200);
        Configurations::get()->setValue(QStringLiteral("/Setting/FileIndexMaxEntries"), 123456);
        Configurations::get()->load();

        // Created from a worker: the helper still lives on the application thread.
        EverythingHelper *fromWorker = nullptr;
        QThread *worker = QThread::create([&fromWorker] { fromWorker = EverythingHelper::instance(); });
        worker->start();
        QTRY_VERIFY_WITH_TIMEOUT(worker->isFinished(), 30000);
        delete worker;
        QVERIFY2(fromWorker, "the Findly plug-in did not load");
        QCOMPARE(fromWorker->thread(), qApp->thread());
        QCOMPARE(EverythingHelper::instance(), fromWorker);
        m_helper = fromWorker;
        QVERIFY(m_helper->isLoadDllOk);
        const QObject *index = everythingLoader()->instance;
        QCOMPARE(index->property("maxAgeSecs").toInt(), 7200);
        QCOMPARE(index->property("maxEntries").toInt(), 123456);

        QVERIFY(m_helper->checkAndStartProcess(EverythingHelper::ServiceProcessName,
                                               QStringLiteral("plugins/Everything32/Everything.exe")));
        QTRY_VERIFY_WITH_TIMEOUT(!m_helper->search(0, QStringLiteral("notes"), 0, 10).isEmpty(), 60000);
    }

    void search_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("keyword");
        QTest::addColumn<int>("pageIndex");
        QTest::addColumn<int>("pageSize");
        QTest::addColumn<QStringList>("names");

        QTest::newRow("0 everything, hidden and links skipped")
            << 0 << "NOTES" << 0 << 10 << QStringList{"Notes.txt", "notes_dir"};
        QTest::newRow("2 files") << 2 << "notes" << 0 << 10 << QStringList{"Notes.txt"};
        QTest::newRow("3 folders") << 3 << "notes" << 0 << 10 << QStringList{"notes_dir"};
        QTest::newRow("4 documents, dot matches any") << 4 << "a.b" << 0 << 10 << QStringList{"axb.docx"};
        QTest::newRow("4 documents") << 4 << "" << 0 << 10 << QStringList();
        QTest::newRow("5 slides") << 5 << "lide" << 0 << 10 << QStringList{"slides.pptx"};
        QTest::newRow("6 sheets") << 6 << "BUDGET" << 0 << 10 << QStringList{"budget.xlsx"};
        QTest::newRow("7 pictures") << 7 << "pho" << 0 << 10 << QStringList{"photo.png"};
        QTest::newRow("8 media") << 8 << "song" << 0 << 10 << QStringList{"song.mp3"};
        QTest::newRow("9 archives") << 9 << "pack" << 0 << 10 << QStringList{"pack.zip"};
        QTest::newRow("9 archives, other kind") << 9 << "song" << 0 << 10 << QStringList();
        QTest::newRow("page 0") << 0 << "page_" << 0 << 10 << pageNames(0, 9);
        QTest::newRow("page 1") << 0 << "page_" << 1 << 10 << pageNames(10, 19);
        QTest::newRow("last page") << 2 << "page_" << 2 << 10 << pageNames(20, 24);
        QTest::newRow("past the end") << 0 << "page_" << 3 << 10 << QStringList();
        QTest::newRow("offset beyond int") << 0 << "page_" << INT_MAX << 10 << QStringList();
        QTest::newRow("invalid expression") << 4 << "(" << 0 << 10 << QStringList();
        QTest::newRow("type 10") << 10 << "notes" << 0 << 10 << QStringList();
        QTest::newRow("type -1") << -1 << "notes" << 0 << 10 << QStringList();
        QTest::newRow("empty keyword") << 0 << "" << 0 << 10 << QStringList();
    }

    void search()
    {
        QFETCH(int, type);
        QFETCH(QString, keyword);
        QFETCH(int, pageIndex);
        QFETCH(int, pageSize);
        QFETCH(QStringList, names);
        const QList<SearchResult> results = m_helper->search(pageIndex, keyword, type, pageSize);
        QCOMPARE(namesOf(results), names);
        for (const SearchResult &result : results) {
            QCOMPARE(result.fullPath, result.path + QLatin1Char('/') + result.fileName);
            QVERIFY(result.fullPath.startsWith(m_tree));
            QCOMPARE(result.isFolder, result.fileName == QLatin1String("notes_dir"));
            QCOMPARE(result.isFile, !result.isFolder);
            QVERIFY(result.lastModified.isValid());
            if (result.isFile)
                QCOMPARE(result.size, result.fileName.startsWith(QLatin1String("page_")) ? 0 : 1);
        }
    }

    void installedApps_data()
    {
        QTest::addColumn<QString>("keyword");
        QTest::addColumn<int>("pageIndex");
        QTest::addColumn<QStringList>("names");
        QStringList tools;
        for (int i = 9; i <= 18; ++i)
            tools << QStringLiteral("word tool %1").arg(i, 2, 10, QLatin1Char('0'));
        QTest::newRow("first page") << "word" << 0
                                    << (QStringList{"Word Viewer", "WordPad"} +
                                        QStringList{"word tool 01", "word tool 02", "word tool 03",
                                                    "word tool 04", "word tool 05", "word tool 06",
                                                    "word tool 07", "word tool 08"});
        QTest::newRow("matches 11 to 20") << "word" << 1 << tools;
        QTest::newRow("past the end") << "word" << 3 << QStringList();
        QTest::newRow("invalid expression") << "(" << 0 << QStringList();
        QTest::newRow("overflowing page") << "word" << INT_MAX << QStringList();
    }

    void installedApps()
    {
        QFETCH(QString, keyword);
        QFETCH(int, pageIndex);
        QFETCH(QStringList, names);
        const QList<SearchResult> results = m_helper->search(pageIndex, keyword, 1, 10);
        QCOMPARE(namesOf(results), names);
        for (const SearchResult &result : results) {
            QCOMPARE(result.checked, result.appName == QLatin1String("WordPad"));
            QCOMPARE(result.iconPath, m_icon);
            QVERIFY(result.fileName.isEmpty());
            const QImage icon = QImage::fromData(QByteArray::fromBase64(result.icon.toLatin1()), "PNG");
            QCOMPARE(icon.size(), QSize(64, 64));
        }
    }

    void fileIcon()
    {
        const QImage icon =
            QImage::fromData(QByteArray::fromBase64(m_helper->fileIconBase64(m_icon).toLatin1()), "PNG");
        QCOMPARE(icon.size(), QSize(64, 64));
        QVERIFY(m_helper->fileIconBase64(m_tree + QStringLiteral("/Notes.txt")).isEmpty());
        QVERIFY(m_helper->fileIconBase64(QStringLiteral("/no/such/file.png")).isEmpty());
    }

    // From a worker the icons are those the GUI thread gives: images are scaled in place, the
    // desktop's icon of an executable is made on the GUI thread while the worker waits.
    void fileIconOnAWorker()
    {
        const QString program = m_tree + QStringLiteral("/tool.sh");
        QFile file(program);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("#!/bin/sh\n");
        file.close();
        QVERIFY(file.setPermissions(file.permissions() | QFileDevice::ExeOwner));
        const QStringList paths{m_icon, program, m_tree + QStringLiteral("/Notes.txt")};
        const QString styleName = QApplication::style()->objectName();
        auto *style = new ThreadRecordingStyle;
        QApplication::setStyle(style);
        QStringList onGui;
        for (const QString &path : paths)
            onGui << EverythingHelper::fileIconBase64(path);
        QVERIFY(!onGui.at(0).isEmpty());
        QVERIFY(!onGui.at(1).isEmpty());
        QVERIFY(onGui.at(2).isEmpty());

        QStringList onWorker;
        std::atomic_bool done{false};
        std::unique_ptr<QThread> worker(QThread::create([&] {
            for (const QString &path : paths)
                onWorker << EverythingHelper::fileIconBase64(path);
            done = true;
        }));
        worker->start();
        QTRY_VERIFY_WITH_TIMEOUT(done, 30000);
        QVERIFY(worker->wait(30000));
        QCOMPARE(onWorker, onGui);
        const QList<QThread *> threads = style->threads();
        QApplication::setStyle(styleName);
        QCOMPARE(threads.size(), 2);
        QCOMPARE(threads.count(QThread::currentThread()), 2);
    }

    void formatFileSize_data()
    {
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<QString>("text");
        QTest::newRow("1023") << qint64(1023) << "1023 Byte";
        QTest::newRow("0") << qint64(0) << "0 Byte";
        QTest::newRow("1024") << qint64(1024) << "1.00 KB";
        QTest::newRow("1536") << qint64(1536) << "1.50 KB";
        QTest::newRow("1048576") << qint64(1048576) << "1.00 MB";
        QTest::newRow("5368709120") << qint64(5368709120) << "5.00 GB";
        QTest::newRow("-1") << qint64(-1) << "";
    }

    void formatFileSize()
    {
        QFETCH(qint64, bytes);
        QFETCH(QString, text);
        QCOMPARE(EverythingHelper::formatFileSize(bytes), text);
    }

    void concurrentSearchesKeepTheirPages()
    {
        std::atomic_int wrong{0};
        QList<QThread *> workers;
        for (int t = 0; t < 4; ++t) {
            workers << QThread::create([this, t, &wrong] {
                for (int i = 0; i < 20; ++i) {
                    const int pageIndex = (t + i) % 3;
                    const QStringList expected = pageNames(pageIndex * 10, qMin(pageIndex * 10 + 9, 24));
                    if (namesOf(m_helper->search(pageIndex, QStringLiteral("page_"), 0, 10)) != expected)
                        ++wrong;
                }
            });
            workers.last()->start();
        }
        for (QThread *worker : workers) {
            QTRY_VERIFY_WITH_TIMEOUT(worker->isFinished(), 60000);
            delete worker;
        }
        QCOMPARE(wrong.load(), 0);
    }

    void otherProgramsStartFromTheProgramFolder()
    {
        KelvarinTest::LogCapture log;
        QVERIFY(!m_helper->checkAndStartProcess(QStringLiteral("NoSuch.exe"),
                                                QStringLiteral("plugins/NoSuch/NoSuch")));
        QVERIFY(!log.linesWith(QStringLiteral("not found process file")).isEmpty());
    }

    void unavailableServiceAnswersNothing()
    {
        // Without search roots the service is unavailable, which also empties type 1.
        QVERIFY(!m_helper->search(0, QStringLiteral("word"), 1, 10).isEmpty());
        m_helper->setSearchRoots({});
        QVERIFY(m_helper->search(0, QStringLiteral("word"), 1, 10).isEmpty());
        QVERIFY(m_helper->search(0, QStringLiteral("notes"), 0, 10).isEmpty());
        QCOMPARE(m_helper->startSearch(QStringLiteral("notes")), -1);
        QVERIFY(!m_helper->refreshIndex(0));
        m_helper->setSearchRoots({m_tree});
        QVERIFY(!m_helper->search(0, QStringLiteral("notes"), 0, 10).isEmpty());
    }

private:
    EverythingHelper *m_helper = nullptr;
    QString m_tree;
    QString m_icon;
};

KELVARIN_TEST_MAIN(TestAppEverythingHelper)
#include "tst_app_everythinghelper.moc"
