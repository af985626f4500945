// Screenshot translation through the capture plug-in: the real Snapvo under Xvfb driven by
// xdotool, and a scripted plug-in for the engine choice, the capture cycle and the mended faults.
// OCR goes to the fake services of the test support.
#include "FakeHttpServer.h"
#include "FakeOcrServices.h"
#include "LogCapture.h"
#include "ScriptedScreenCapture.h"
#include "TestMain.h"
#include "XDisplayTools.h"
#include "config/BaseSetting.h"
#include "config/Configurations.h"
#include "device/DeviceContext.h"
#include "form/floating/TranslationDialog.h"
#include "form/floating/TranslationForm.h"
#include "orm/http/HttpClient.h"
#include "qui/Toast.h"
#include "qui/control/ZComboBox.h"
#include "qui/screenshot/ExternalScreenShot.h"
#include "util/NetworkMonitor.h"
#include "util/PluginLoader.h"

#include <QClipboard>
#include <QPainter>
#include <QProcess>
#include <QThread>
#include <QUrlQuery>
#include <QWidget>

using namespace KelvarinTest;
namespace FO = KelvarinTest::FakeOcr;

namespace {

const QColor kBlocks[3] = {QColor(220, 30, 30), QColor(30, 200, 60), QColor(40, 60, 230)};

// Three 100 x 100 blocks side by side.
class BlockWindow : public QWidget
{
public:
    BlockWindow() : QWidget(nullptr, Qt::FramelessWindowHint) { setFixedSize(300, 100); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        for (int i = 0; i < 3; ++i)
            painter.fillRect(i * 100, 0, 100, 100, kBlocks[i]);
    }
};

QImage blockImage(const QColor &color)
{
    QImage image(40, 20, QImage::Format_RGB32);
    image.fill(color);
    return image;
}

// The full-screen window the plug-in shows.
QWidget *captureOverlay(const QList<QWidget *> &own)
{
    const auto windows = QApplication::topLevelWidgets();
    for (QWidget *window : windows) {
        if (window->isVisible() && window->isFullScreen() && !own.contains(window))
            return window;
    }
    return nullptr;
}

QString formItem(const FakeHttpRequest &request, const QString &name)
{
    return QUrlQuery(QString::fromUtf8(request.body)).queryItemValue(name, QUrl::FullyDecoded);
}

} // namespace

class TestExternalScreenShot : public QObject
{
    Q_OBJECT

    FakeHttpServer server;
    FO::Catalogue catalogue;
    BaseSetting setting;
    DeviceContext *device = nullptr;
    QStringList baiduLines{QStringLiteral("l1"), QStringLiteral("l2"), QStringLiteral("l3")};
    bool holdFirstBaidu = false;
    int baiduAnswered = 0;

    QList<FakeHttpRequest> requestsOf(FO::Service service) const
    {
        QList<FakeHttpRequest> found;
        for (const FakeHttpRequest &request : server.requests()) {
            if (FO::serviceOf(request) == service)
                found << request;
        }
        return found;
    }

    void settle()
    {
        QTRY_COMPARE_WITH_TIMEOUT(HttpClient::requestsInFlight(), 0, 20000);
        QCoreApplication::processEvents();
    }

    // One capture of the scripted plug-in that ends with exitCode.
    void capture(ExternalScreenShot &shot, ScriptedScreenCapture &plugin, int exitCode)
    {
        const int runs = plugin.runs();
        shot.startCapture();
        QVERIFY(shot.isCapturing());
        QTRY_COMPARE(plugin.runs(), runs + 1);
        plugin.finishCapture(exitCode);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(server.isListening());
        catalogue = FO::installServices(server);
        // No name query leaves the machine when a translation tests the network.
        NetworkMonitor::setHostLookup([](const QString &) { return true; });
        device = new DeviceContext;
        device->setting = &setting;
    }

    void init()
    {
        server.reset();
        holdFirstBaidu = false;
        baiduAnswered = 0;
        baiduLines = QStringList{QStringLiteral("l1"), QStringLiteral("l2"), QStringLiteral("l3")};
        setting.snapshot_ocrLanguage = catalogue.baidu;
        server.setHandler([this](const FakeHttpRequest &request) {
            switch (FO::serviceOf(request)) {
            case FO::Service::BaiduToken:
                return FO::baiduToken("token-1");
            case FO::Service::Baidu: {
                FakeHttpReply reply = FO::baiduWords(baiduLines);
                reply.hold = holdFirstBaidu && baiduAnswered++ == 0;
                return reply;
            }
            case FO::Service::Xf:
                return FO::xfWords({QStringLiteral("x1"), QStringLiteral("x2")});
            case FO::Service::Azure:
                return FO::azureRegions({{{QStringLiteral("a1")}}});
            default:
                return FakeHttpReply::text("not found", 404);
            }
        });
        QGuiApplication::clipboard()->setImage(blockImage(kBlocks[1]));
    }

    void cleanup()
    {
        server.releaseHeld();
        settle();
        Configurations::get()->appConfig.screenCaptureTimeoutMs = 0;
    }

    void cleanupTestCase() { delete device; }

    // The real plug-in: a drag over the middle block and Return put exactly that block on the
    // clipboard; its OCR lines reach the shown dialog joined by commas and are translated.
    void snapvoCapturesTheDraggedBlock()
    {
        if (!XDisplayTools::available())
            QSKIP("needs an X display and xdotool");
        BlockWindow blocks;
        blocks.move(200, 200);
        QVERIFY(XDisplayTools::showAndFocus(&blocks));
        QGuiApplication::clipboard()->clear();

        ExternalScreenShot *shot = ExternalScreenShot::instance();
        QVERIFY(shot);
        QCOMPARE(ExternalScreenShot::instance(), shot);
        ScreenShotInterface *plugin = screenShotLoader()->instance;
        QSignalSpy finished(plugin, &ScreenShotInterface::finish);
        shot->setContext(device);
        shot->startCapture();
        QWidget *overlay = nullptr;
        QTRY_VERIFY((overlay = captureOverlay({&blocks, shot->dialog()})));
        QVERIFY(XDisplayTools::showAndFocus(overlay));
        QVERIFY(XDisplayTools::xdotool({"mousemove", "300", "200", "mousedown", "1", "mousemove", "350",
                                        "250", "mousemove", "400", "300", "mouseup", "1", "key", "Return"}));
        QTRY_COMPARE(finished.count(), 1);
        QCOMPARE(finished.first().first().toInt(), 8);

        // The clipboard as another program reads it.
        QProcess xclip;
        xclip.start(QStringLiteral("xclip"), {"-selection", "clipboard", "-t", "image/png", "-o"});
        QTRY_COMPARE_WITH_TIMEOUT(xclip.state(), QProcess::NotRunning, 20000);
        const QImage copied = QImage::fromData(xclip.readAllStandardOutput(), "PNG");
        QCOMPARE(copied.size(), QSize(100, 100));
        for (int y = 0; y < copied.height(); ++y) {
            for (int x = 0; x < copied.width(); ++x)
                QCOMPARE(copied.pixelColor(x, y).rgb(), kBlocks[1].rgb());
        }

        TranslationDialog *dialog = shot->dialog();
        QVERIFY(dialog);
        QTRY_COMPARE(dialog->sourceText(), QStringLiteral("l1,l2,l3"));
        QCOMPARE(dialog->lastTranslateArguments(), (QStringList{QString(), QString()}));
        QVERIFY(dialog->isVisible());
        const auto recognitions = requestsOf(FO::Service::Baidu);
        QCOMPARE(recognitions.size(), 1);
        QCOMPARE(formItem(recognitions.first(), QStringLiteral("language_type")), catalogue.baidu);
        QVERIFY(!shot->isCapturing());
        QTRY_VERIFY(!shot->captureThread());
        dialog->hide();
    }

    // finish(8): the engine of the OCR language decides; an unknown language uses Baidu.
    void engineOfTheOcrLanguage_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<int>("service");
        QTest::addColumn<QString>("source");
        QTest::newRow("baidu") << catalogue.baidu << int(FO::Service::Baidu) << QStringLiteral("l1,l2,l3");
        QTest::newRow("xf") << catalogue.xf << int(FO::Service::Xf) << QStringLiteral("x1x2");
        QTest::newRow("azure") << catalogue.azure << int(FO::Service::Other) << QString();
        QTest::newRow("unknown") << QStringLiteral("zz") << int(FO::Service::Baidu)
                                 << QStringLiteral("l1,l2,l3");
    }

    void engineOfTheOcrLanguage()
    {
        QFETCH(QString, language);
        QFETCH(int, service);
        QFETCH(QString, source);
        ScriptedScreenCapture plugin;
        ExternalScreenShot shot(&plugin);
        setting.snapshot_ocrLanguage = language;
        shot.setContext(device);
        LogCapture log(QsLogging::DebugLevel);
        capture(shot, plugin, 8);
        TranslationDialog *dialog = shot.dialog();
        QVERIFY(dialog->isVisible());
        QVERIFY(!shot.isCapturing());
        if (service == int(FO::Service::Other)) {
            QCOMPARE(HttpClient::requestsInFlight(), 0);
            settle();
            QCOMPARE(server.requestCount(), 0);
            QCOMPARE(dialog->translateCount(), 0);
            return;
        }
        QTRY_COMPARE(dialog->sourceText(), source);
        QCOMPARE(dialog->translateCount(), 1);
        QCOMPARE(dialog->lastTranslateArguments(), (QStringList{QString(), QString()}));
        const auto asked = requestsOf(FO::Service(service));
        QCOMPARE(asked.size(), 1);
        if (service == int(FO::Service::Baidu))
            QCOMPARE(formItem(asked.first(), QStringLiteral("language_type")), language);
        const QStringList unknown =
            log.linesWith(QStringLiteral("ExternalScreenShot ORC: No language is found"));
        QCOMPARE(unknown.size(), language == QLatin1String("zz") ? 1 : 0);
        // The recognised text stays out of the log.
        QVERIFY(log.linesWith(QStringLiteral("l1,l2")).isEmpty());
    }

    // Two quick requests make one capture; its thread ends when runCapture returns; finish(0)
    // frees the next capture and shows nothing.
    void oneCaptureAtATime()
    {
        ScriptedScreenCapture plugin;
        ExternalScreenShot shot(&plugin);
        shot.setContext(device);
        shot.startCapture();
        shot.startCapture();
        QTRY_COMPARE(plugin.runs(), 1);
        QTRY_VERIFY(!shot.captureThread());
        shot.startCapture();
        QVERIFY(!shot.captureThread());
        QCOMPARE(plugin.runs(), 1);

        LogCapture log(QsLogging::DebugLevel);
        plugin.finishCapture(0);
        QVERIFY(!shot.isCapturing());
        QCOMPARE(log.linesWith(QStringLiteral("unkown action code: 0")).size(), 1);
        QVERIFY(!shot.dialog()->isVisible());
        capture(shot, plugin, 0);
        QCOMPARE(plugin.runs(), 2);
        QCOMPARE(server.requestCount(), 0);
    }

    // A plug-in that never finishes is abandoned after the time-out; its late result is dropped.
    void silentPluginIsAbandoned()
    {
        Configurations::get()->appConfig.screenCaptureTimeoutMs = 1;
        ScriptedScreenCapture plugin;
        ExternalScreenShot shot(&plugin);
        shot.setContext(device);
        LogCapture log;
        shot.startCapture();
        QTRY_VERIFY(!shot.isCapturing());
        QCOMPARE(log.linesWith(QStringLiteral("abandoned")).size(), 1);
        plugin.finishCapture(8);
        QCOMPARE(HttpClient::requestsInFlight(), 0);
        QVERIFY(!shot.dialog()->isVisible());
        shot.startCapture();
        QTRY_COMPARE(plugin.runs(), 2);
    }

    // Exit code 8 without a picture on the clipboard asks no OCR and shows a tip.
    void noPictureOnTheClipboard()
    {
        ScriptedScreenCapture plugin;
        ExternalScreenShot shot(&plugin);
        shot.setContext(device);
        QGuiApplication::clipboard()->clear();
        QSignalSpy tips(Toast::instance(), &Toast::tipRequested);
        capture(shot, plugin, 8);
        QCOMPARE(tips.count(), 1);
        QCOMPARE(tips.first().at(1).toString(), QStringLiteral("未获取到截图"));
        QCOMPARE(HttpClient::requestsInFlight(), 0);
        QVERIFY(!shot.isCapturing());
    }

    // The dialog and the OCR language follow the context of the latest capture.
    void eachCaptureBindsItsContext()
    {
        ScriptedScreenCapture plugin;
        ExternalScreenShot shot(&plugin);
        shot.setContext(device);
        BaseSetting otherSetting;
        otherSetting.snapshot_ocrLanguage = catalogue.xf;
        auto *other = new DeviceContext;
        other->setting = &otherSetting;
        shot.setContext(other);
        QCOMPARE(shot.dialog()->context(), other);
        capture(shot, plugin, 8);
        QTRY_COMPARE(shot.dialog()->sourceText(), QStringLiteral("x1x2"));
        QCOMPARE(requestsOf(FO::Service::Baidu).size(), 0);
        shot.setContext(device);
        delete other;
    }

    // The device goes while its capture is open: the finished capture is dropped with a log
    // line (no OCR), and the dialog leaves the gone context alone until a capture brings a live
    // one.
    void captureOfADeviceThatWent()
    {
        ScriptedScreenCapture plugin;
        ExternalScreenShot shot(&plugin);
        BaseSetting goneSetting;
        goneSetting.snapshot_ocrLanguage = catalogue.baidu;
        auto *gone = new DeviceContext;
        gone->setting = &goneSetting;
        shot.setContext(gone);
        LogCapture log;
        const int runs = plugin.runs();
        shot.startCapture();
        QTRY_COMPARE(plugin.runs(), runs + 1);
        delete gone;
        plugin.finishCapture(8);
        QTRY_VERIFY(!shot.isCapturing());
        settle();
        QCOMPARE(server.requests().size(), 0);
        QCOMPARE(log.linesWith(QStringLiteral("the device of the capture has gone")).size(), 1);

        // A target language chosen in the dialog.
        ZComboBox *to = shot.dialog()->form()->cbTranslationLangTo;
        const QString before = goneSetting.snapshot_tranToLanguage;
        to->addItems({QStringLiteral("A"), QStringLiteral("B")},
                     {QStringLiteral("xa"), QStringLiteral("xb")});
        to->setCurrentIndex(to->count() - 1);
        to->setCurrentIndex(to->count() - 2);
        QCOMPARE(goneSetting.snapshot_tranToLanguage, before);

        // A capture of a live device works again.
        shot.setContext(device);
        capture(shot, plugin, 8);
        QTRY_COMPARE(shot.dialog()->sourceText(), QStringLiteral("l1,l2,l3"));
    }

    // A late reply of an earlier capture does not overwrite the newer capture's text.
    void olderCaptureReplyIsDropped()
    {
        ScriptedScreenCapture plugin;
        ExternalScreenShot shot(&plugin);
        shot.setContext(device);
        holdFirstBaidu = true;
        baiduLines = QStringList{QStringLiteral("old")};
        capture(shot, plugin, 8);
        QTRY_COMPARE(server.heldCount(), 1);
        baiduLines = QStringList{QStringLiteral("new")};
        capture(shot, plugin, 8);
        QTRY_COMPARE(shot.dialog()->sourceText(), QStringLiteral("new"));
        server.releaseHeld();
        settle();
        QCOMPARE(shot.dialog()->sourceText(), QStringLiteral("new"));
        QCOMPARE(shot.dialog()->translateCount(), 1);
    }
};

KELVARIN_TEST_MAIN(TestExternalScreenShot)
#include "tst_app_external_screenshot_x11.moc"
