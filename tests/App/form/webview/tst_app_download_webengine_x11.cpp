#include "FakeHttpServer.h"
#include "TestMain.h"
#include "browser/BrowserConfig.h"
#include "browser/webengine/BrowserContext.h"
#include "form/webview/CefViewWidget.h"
#include "form/webview/Download.h"
#include "form/webview/DownloadManager.h"

#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <memory>

using namespace KelvarinTest;

namespace {

// WebEngine shares its GL context with the application.
const bool glSharing = [] {
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    return true;
}();

class TestView : public CefViewWidget
{
public:
    using CefViewWidget::CefViewWidget;
    QStringList savePathAsked;
    QString savePath;

protected:
    QString askSavePath(const QString &url) override
    {
        savePathAsked << url;
        return savePath;
    }
};

QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The view's download signals, recorded.
struct Spies
{
    explicit Spies(CefViewWidget *view)
        : start(view, &CefViewWidget::downloadStart), update(view, &CefViewWidget::downloadUpdate),
          stop(view, &CefViewWidget::downloadStop), error(view, &CefViewWidget::downloadError)
    {}
    QSignalSpy start, update, stop, error;
};

} // namespace

class TestDownload : public QObject
{
    Q_OBJECT

    QTemporaryDir m_pages;
    std::unique_ptr<BrowserContext> m_context;
    std::unique_ptr<FakeHttpServer> m_server;
    std::unique_ptr<QTemporaryDir> m_dir;

    QStringList files() const { return QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden); }

private slots:
    void initTestCase()
    {
        BrowserSettings settings;
        settings.dataFolder = m_pages.path();
        BrowserConfig config = BrowserConfig::build(settings);
        m_context = std::make_unique<BrowserContext>(config);
        m_server = std::make_unique<FakeHttpServer>();
        QVERIFY(m_server->isListening());
    }

    void init()
    {
        m_server->reset();
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
    }

    void cleanupTestCase() { m_context.reset(); }

    void officeFileDownloads_data()
    {
        QTest::addColumn<bool>("withLength");
        QTest::newRow("with length") << true;
        QTest::newRow("without length") << false;
    }

    // A page's office file goes through the save dialog into the chosen path, with one GET.
    void officeFileDownloads()
    {
        QFETCH(bool, withLength);
        const qint64 size = 2 * 1024 * 1024 + 3;
        m_server->enqueue("/docs/report.pdf", FakeHttpReply::generated(size, withLength));
        TestView view{QString()};
        view.savePath = m_dir->filePath(QStringLiteral("report"));
        Spies spies(&view);
        QRect rect;
        QVERIFY(!view.onNewBrowser(0, m_server->url(QStringLiteral("/docs/report.pdf")), QString(),
                                   CefViewWidget::WindowOpenDisposition::NewWindow, rect));
        QTRY_COMPARE_WITH_TIMEOUT(spies.stop.size(), 1, 30000);
        const QString target = m_dir->filePath(QStringLiteral("report.pdf"));
        QCOMPARE(spies.start.size(), 1);
        QCOMPARE(spies.error.size(), 0);
        QCOMPARE(fileBytes(target), generatedBytes(0, size));
        QCOMPARE(files(), QStringList{QStringLiteral("report.pdf")});
        QCOMPARE(m_server->requestCount(), 1);
        QCOMPARE(m_server->lastRequest().method, QByteArray("GET"));
        // A fast download may report its progress once, at the end.
        QVERIFY(!spies.update.isEmpty());
        qint64 previous = 0;
        for (const auto &update : qAsConst(spies.update)) {
            QCOMPARE(update.at(0).toString(), target);
            QCOMPARE(update.at(1).toLongLong(), withLength ? size : qint64(0));
            QVERIFY(update.at(2).toLongLong() > previous);
            previous = update.at(2).toLongLong();
        }
        QCOMPARE(previous, size);
        QVERIFY(!view.download()->isBusy());
        QVERIFY(view.progressDialog());
        QVERIFY(!view.progressDialog()->isVisible());
        if (!withLength)
            QCOMPARE(view.progressDialog()->maximum(), 0);
    }

    void failuresLeaveNoFile_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("error");
        QTest::newRow("404") << "/missing.pdf"
                             << "Not Found";
        QTest::newRow("not a web address") << "file:///etc/hostname"
                                           << "Unsupported address";
    }

    void failuresLeaveNoFile()
    {
        QFETCH(QString, url);
        QFETCH(QString, error);
        m_server->enqueue("/missing.pdf", FakeHttpReply::text("gone", 404));
        TestView view{QString()};
        Spies spies(&view);
        Download *download = view.download();
        download->setFileLocation(m_dir->filePath(QStringLiteral("a.pdf")), QStringLiteral("pdf"));
        download->startDownload(url.startsWith(QLatin1Char('/')) ? m_server->url(url) : url);
        QTRY_COMPARE_WITH_TIMEOUT(spies.error.size(), 1, 30000);
        QVERIFY2(spies.error.first().first().toString().contains(error),
                 qPrintable(spies.error.first().first().toString()));
        QVERIFY(view.progressDialog()->labelText().startsWith(QStringLiteral("下载出错：")));
        QCOMPARE(spies.stop.size(), 0);
        QCOMPARE(spies.update.size(), 0);
        QVERIFY(!download->isBusy());
        QVERIFY(files().isEmpty());
    }

    void redirectWithinHttpIsFollowed()
    {
        FakeHttpReply moved = FakeHttpReply::text("moved", 302);
        moved.headers.append({QByteArray("Location"), m_server->url(QStringLiteral("/real.zip")).toUtf8()});
        m_server->enqueue("/a.zip", moved);
        m_server->enqueue("/real.zip", FakeHttpReply::text("zip body"));
        TestView view{QString()};
        Spies spies(&view);
        view.download()->setFileLocation(m_dir->filePath(QStringLiteral("a.zip")), QStringLiteral("zip"));
        view.download()->startDownload(m_server->url(QStringLiteral("/a.zip")));
        QTRY_COMPARE_WITH_TIMEOUT(spies.stop.size(), 1, 30000);
        QCOMPARE(fileBytes(m_dir->filePath(QStringLiteral("a.zip"))), QByteArray("zip body"));
    }

    // One transfer per view; a view closed mid-transfer leaves nothing behind.
    void busyViewAndClosedView()
    {
        m_server->enqueue("/slow.pdf", FakeHttpReply::held());
        auto *view = new TestView{QString()};
        view->savePath = m_dir->filePath(QStringLiteral("slow.pdf"));
        QRect rect;
        view->onNewBrowser(0, m_server->url(QStringLiteral("/slow.pdf")), QString(),
                           CefViewWidget::WindowOpenDisposition::NewWindow, rect);
        QVERIFY(m_server->waitForRequests(1));
        QVERIFY(view->download()->isBusy());
        view->onNewBrowser(0, m_server->url(QStringLiteral("/other.pdf")), QString(),
                           CefViewWidget::WindowOpenDisposition::NewWindow, rect);
        QCOMPARE(view->savePathAsked.size(), 1);
        delete view;
        m_server->releaseHeld();
        QTest::qWait(100);
        QCOMPARE(m_server->requestCount(), 1);
        QVERIFY(files().isEmpty());
    }

    // A download the page starts by itself goes to the download manager.
    void browserDownloadItems()
    {
        m_server->enqueue("/attach",
                          FakeHttpReply::text("attached bytes")
                              .withHeader("Content-Type", "application/octet-stream")
                              .withHeader("Content-Disposition", "attachment; filename=\"notes.bin\""));
        const QString target = m_dir->filePath(QStringLiteral("saved.bin"));
        QStringList suggested;
        DownloadManager::instance().setPathChooser([&](const QString &path) {
            suggested << path;
            return target;
        });
        TestView view(m_server->url(QStringLiteral("/attach")));
        QTRY_COMPARE_WITH_TIMEOUT(fileBytes(target), QByteArray("attached bytes"), 60000);
        QCOMPARE(suggested.size(), 1);
        QVERIFY(suggested.first().endsWith(QStringLiteral("notes.bin")));
        QTRY_COMPARE_WITH_TIMEOUT(DownloadManager::instance().count(), 0, 30000);
        DownloadManager::instance().setPathChooser(nullptr);
    }
};

KELVARIN_TEST_MAIN(TestDownload)
#include "tst_app_download_webengine_x11.moc"
