// The selection screen, its toolbar and the dispatcher's OCR handlers on the right monitor of a
// two-monitor desktop, driven by xdotool; OCR goes to the fake services of the test support.
#include "FakeHttpServer.h"
#include "FakeOcrServices.h"
#include "LogCapture.h"
#include "TestMain.h"
#include "XDisplayTools.h"
#include "XServer.h"
#include "config/BaseSetting.h"
#include "device/DeviceContext.h"
#include "form/floating/TranslationDialog.h"
#include "logic/businessLogic/FunctionImpl.h"
#include "orm/http/HttpClient.h"
#include "qui/Toast.h"
#include "qui/screenshot/ScreenShotButtons.h"
#include "qui/screenshot/ScreenShotLabel.h"
#include "qui/screenshot/ScreenShotScreen.h"
#include "util/AppHelper.h"
#include "util/NetworkMonitor.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QImageReader>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>

#include <algorithm>
#include <memory>

using namespace KelvarinTest;
namespace FO = KelvarinTest::FakeOcr;

namespace {

TwoScreenDesktop &desktop()
{
    static TwoScreenDesktop twoScreens;
    return twoScreens;
}

// Before main: the application object connects to the two-monitor desktop.
const bool s_ownDesktop = desktop().makeCurrent();

// The right monitor: 640 x 480 at (800, 0).
const QPoint kOrigin(800, 0);
const QColor kBlocks[3] = {QColor(220, 30, 30), QColor(30, 200, 60), QColor(40, 60, 230)};
// The middle block, in the selection screen's coordinates.
const QPoint kGreenTopLeft(200, 100);
const QPoint kGreenBottomRight(300, 200);

// Three 100 x 100 blocks side by side at (900, 100).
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

QStringList at(const QPoint &local)
{
    const QPoint p = local + kOrigin;
    return {QStringLiteral("mousemove"), QString::number(p.x()), QString::number(p.y())};
}

// A left drag in screen coordinates: press at from, move to via, then to to, release. Each step
// waits until the screen has seen it (the server would merge back-to-back moves).
bool drag(ScreenShotScreen *screen, const QPoint &from, const QPoint &via, const QPoint &to)
{
    if (!XDisplayTools::xdotool(at(from) + QStringList{"mousedown", "1"}) ||
        !QTest::qWaitFor([&] { return screen->startPoint() == from; }))
        return false;
    for (const QPoint &p : {via, to}) {
        if (!XDisplayTools::xdotool(at(p)) || !QTest::qWaitFor([&] { return screen->endPoint() == p; }))
            return false;
    }
    return XDisplayTools::xdotool({QStringLiteral("mouseup"), QStringLiteral("1")});
}

bool sameColor(const QColor &a, const QColor &b, int tolerance = 0)
{
    return qAbs(a.red() - b.red()) <= tolerance && qAbs(a.green() - b.green()) <= tolerance &&
           qAbs(a.blue() - b.blue()) <= tolerance;
}

bool allOf(const QImage &image, const QColor &color)
{
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixelColor(x, y).rgb() != color.rgb())
                return false;
        }
    }
    return true;
}

// Whether the right monitor shows the three blocks where the block window stands (monitor
// coordinates, as the selection screen pictures it).
bool blocksShown()
{
    const QList<QScreen *> screens = QGuiApplication::screens();
    if (screens.size() != 2)
        return false;
    const QImage shown = screens.at(1)->grabWindow(0, 100, 100, 300, 100).toImage();
    if (shown.size() != QSize(300, 100))
        return false;
    for (int i = 0; i < 3; ++i) {
        if (shown.pixelColor(i * 100 + 50, 50).rgb() != kBlocks[i].rgb())
            return false;
    }
    return true;
}

struct Emission
{
    ScreenShotScreen::ActionType type;
    QImage image;
    qint64 key = 0;
    bool clipboardHeldIt = false;
    bool hadDialog = false;
};

} // namespace

class TestScreenShotScreen : public QObject
{
    Q_OBJECT

    BlockWindow *blocks = nullptr;
    FakeHttpServer server;
    FO::Catalogue catalogue;
    BaseSetting setting;
    DeviceContext *device = nullptr;
    bool holdReplies = false;

    // A selection screen on the right monitor (the pointer is there), shown and focused.
    std::unique_ptr<ScreenShotScreen> openScreen()
    {
        XDisplayTools::xdotool(at(QPoint(320, 400)));
        // The screen pictures the monitor when it is made: the blocks must be back on it after
        // the previous test's screen went (the X server repaints the uncovered area later).
        if (!QTest::qWaitFor([] { return blocksShown(); }, 30000))
            return nullptr;
        auto screen = std::make_unique<ScreenShotScreen>();
        screen->setContext(device);
        screen->showFullScreen();
        if (!XDisplayTools::showAndFocus(screen.get()))
            return nullptr;
        return screen;
    }

    // A screen with the middle block selected by a drag to the lower right.
    std::unique_ptr<ScreenShotScreen> selectGreen()
    {
        auto screen = openScreen();
        if (!screen || !drag(screen.get(), kGreenTopLeft, QPoint(250, 150), kGreenBottomRight))
            return nullptr;
        if (!QTest::qWaitFor([&] { return screen->toolbar() && screen->toolbar()->isVisible(); }))
            return nullptr;
        return screen;
    }

    static void record(ScreenShotScreen *screen, QList<Emission> *emissions)
    {
        QObject::connect(screen, &ScreenShotScreen::catchSreenShot, screen,
                         [screen, emissions](ScreenShotScreen::ActionType type, const QPixmap *image) {
                             Emission e{type, image->toImage(), image->cacheKey()};
                             e.clipboardHeldIt = QGuiApplication::clipboard()->image() == e.image;
                             e.hadDialog = screen->translationDialog() != nullptr;
                             emissions->append(e);
                         });
    }

    void settle()
    {
        QTRY_COMPARE_WITH_TIMEOUT(HttpClient::requestsInFlight(), 0, 20000);
        QCoreApplication::processEvents();
    }

    int requestsOf(FO::Service service) const
    {
        int count = 0;
        for (const FakeHttpRequest &request : server.requests())
            count += FO::serviceOf(request) == service ? 1 : 0;
        return count;
    }

private slots:
    void initTestCase()
    {
        if (!s_ownDesktop || QGuiApplication::screens().size() != 2)
            QSKIP("needs the two-monitor desktop (Xvfb, Xephyr)");
        if (!XDisplayTools::available())
            QSKIP("needs xdotool");
        QVERIFY(server.isListening());
        catalogue = FO::installServices(server);
        // No name query leaves the machine when a translation tests the network.
        NetworkMonitor::setHostLookup([](const QString &) { return true; });
        setting.snapshot_ocrLanguage = catalogue.baidu;
        device = new DeviceContext;
        device->setting = &setting;
        new FunctionImpl(nullptr, device);
        blocks = new BlockWindow;
        blocks->move(kOrigin + QPoint(100, 100));
        QVERIFY(XDisplayTools::showAndFocus(blocks));
        QTRY_COMPARE(blocks->geometry().topLeft(), kOrigin + QPoint(100, 100));
    }

    void init()
    {
        server.reset();
        holdReplies = false;
        server.setHandler([this](const FakeHttpRequest &request) {
            FakeHttpReply reply;
            switch (FO::serviceOf(request)) {
            case FO::Service::BaiduToken:
                return FO::baiduToken("token-1");
            case FO::Service::Baidu:
                reply = FO::baiduWords({QStringLiteral("l1"), QStringLiteral("l2"), QStringLiteral("l3")});
                break;
            case FO::Service::Azure:
                reply = FO::azureRegions(
                    {{{QStringLiteral("l1")}, {QStringLiteral("l2")}, {QStringLiteral("l3")}}});
                break;
            default:
                return FakeHttpReply::text("not found", 404);
            }
            reply.hold = holdReplies;
            return reply;
        });
    }

    void cleanup()
    {
        server.releaseHeld();
        settle();
        ScreenShotScreen::setSaveNameAsker({});
        if (TranslationDialog *dialog = ScreenShotButtons::sharedDialog())
            dialog->hide();
    }

    void cleanupTestCase()
    {
        delete blocks;
        delete device;
    }

    // The screen pictures the monitor under the pointer and lies on it.
    void coversTheCapturedMonitor()
    {
        auto screen = openScreen();
        QVERIFY(screen);
        QCOMPARE(screen->capturedGeometry(), QRect(kOrigin, QSize(640, 480)));
        QTRY_COMPARE(screen->geometry(), QRect(kOrigin, QSize(640, 480)));
        QCOMPARE(screen->capturedPixmap().size(), QSize(640, 480));
        QCOMPARE(screen->capturedPixmap().toImage().pixelColor(250, 150).rgb(), kBlocks[1].rgb());
    }

    // Either drag direction selects the same area; the size box shows the corners of the move
    // before the last, at their upper left corner.
    void dragDirections_data()
    {
        QTest::addColumn<QPoint>("from");
        QTest::addColumn<QPoint>("via");
        QTest::addColumn<QPoint>("to");
        QTest::newRow("to lower right") << kGreenTopLeft << QPoint(250, 140) << kGreenBottomRight;
        QTest::newRow("to upper left") << kGreenBottomRight << QPoint(250, 140) << kGreenTopLeft;
    }

    void dragDirections()
    {
        QFETCH(QPoint, from);
        QFETCH(QPoint, via);
        QFETCH(QPoint, to);
        auto screen = openScreen();
        QVERIFY(screen);
        QVERIFY(drag(screen.get(), from, via, to));
        QTRY_VERIFY(screen->toolbar() && screen->toolbar()->isVisible());
        QCOMPARE(screen->startPoint(), from);
        QCOMPARE(screen->endPoint(), to);
        const QImage picture = screen->grabSelection().toImage();
        QCOMPARE(picture.size(), QSize(100, 100));
        QVERIFY(allOf(picture, kBlocks[1]));
        QCOMPARE(screen->sizeText(),
                 QStringLiteral("%1 * %2").arg(qAbs(via.x() - from.x())).arg(qAbs(via.y() - from.y())));
        const QPointF corner(qMin(from.x(), via.x()), qMin(from.y(), via.y()));
        QCOMPARE(screen->sizeRect(), QRectF(corner - QPointF(0, 21), QSizeF(71, 21)));
        // The toolbar stays on the monitor.
        QVERIFY(screen->rect().contains(screen->toolbarHolder()->geometry().topLeft()));
        QVERIFY(screen->isVisible());
    }

    // Within 2 pixels of a corner, outside the selection, the pointer shows the diagonal cursor.
    void cursorNearCorners_data()
    {
        QTest::addColumn<QPoint>("point");
        QTest::addColumn<int>("shape");
        QTest::newRow("lower right 2") << kGreenBottomRight + QPoint(2, 2) << int(Qt::SizeFDiagCursor);
        QTest::newRow("lower right 3") << kGreenBottomRight + QPoint(3, 3) << int(Qt::ArrowCursor);
        QTest::newRow("upper right 2") << QPoint(302, 98) << int(Qt::SizeBDiagCursor);
        QTest::newRow("upper right 3") << QPoint(303, 97) << int(Qt::ArrowCursor);
        QTest::newRow("upper left 2") << kGreenTopLeft - QPoint(2, 2) << int(Qt::SizeFDiagCursor);
        QTest::newRow("upper left 3") << kGreenTopLeft - QPoint(3, 3) << int(Qt::ArrowCursor);
    }

    void cursorNearCorners()
    {
        QFETCH(QPoint, point);
        QFETCH(int, shape);
        auto screen = selectGreen();
        QVERIFY(screen);
        QVERIFY(XDisplayTools::xdotool(at(QPoint(100, 300))));
        QTRY_COMPARE(int(screen->cursor().shape()), int(Qt::ArrowCursor));
        QVERIFY(XDisplayTools::xdotool(at(point)));
        if (shape == int(Qt::ArrowCursor)) {
            // The move after it proves this one was handled.
            QVERIFY(XDisplayTools::xdotool(at(kGreenBottomRight + QPoint(1, 1))));
            QTRY_COMPARE(int(screen->cursor().shape()), int(Qt::SizeFDiagCursor));
            QVERIFY(XDisplayTools::xdotool(at(point)));
        }
        QTRY_COMPARE(int(screen->cursor().shape()), shape);
    }

    void keysBeforeASelection()
    {
        auto screen = openScreen();
        QVERIFY(screen);
        QList<Emission> emissions;
        record(screen.get(), &emissions);
        QTest::keyClick(screen.get(), Qt::Key_Return);
        QVERIFY(screen->isVisible());
        QVERIFY(!screen->toolbar());
        QTest::keyClick(screen.get(), Qt::Key_Escape);
        QVERIFY(!screen->isVisible());
        QVERIFY(emissions.isEmpty());
    }

    void rightClickCancels()
    {
        auto screen = selectGreen();
        QVERIFY(screen);
        QVERIFY(XDisplayTools::xdotool(at(QPoint(500, 400)) + QStringList{"click", "3"}));
        QTRY_VERIFY(!screen->isVisible());
    }

    void hidingMinimisesTheMainWindowAgain()
    {
        QWidget mainWindow;
        AppHelper::getInstance()->setMainWindowObject(&mainWindow);
        auto screen = openScreen();
        QVERIFY(screen);
        screen->restoreMinimizedMainWindow = true;
        screen->hide();
        QVERIFY(mainWindow.windowState() & Qt::WindowMinimized);
        QVERIFY(mainWindow.isVisible());
        AppHelper::getInstance()->setMainWindowObject(nullptr);
    }

    // The screen's own painting: the selection as captured, the rest darkened by black at alpha
    // 100, a blue outline and blue 6 x 6 handles on the corners.
    void painting()
    {
        auto screen = selectGreen();
        QVERIFY(screen);
        QImage painted(screen->size(), QImage::Format_RGB32);
        screen->render(&painted, QPoint(), QRegion(), QWidget::DrawWindowBackground);
        const QImage captured = screen->capturedPixmap().toImage();
        QCOMPARE(painted.pixelColor(250, 150).rgb(), captured.pixelColor(250, 150).rgb());
        const QColor red = kBlocks[0];
        const QColor darkRed(red.red() * 155 / 255, red.green() * 155 / 255, red.blue() * 155 / 255);
        QVERIFY(sameColor(painted.pixelColor(150, 150), darkRed, 2));
        const QColor blue(Qt::blue);
        QCOMPARE(painted.pixelColor(300, 150).rgb(), blue.rgb()); // right edge
        QCOMPARE(painted.pixelColor(250, 200).rgb(), blue.rgb()); // bottom edge
        const QPoint corners[4] = {{300, 100}, {200, 100}, {200, 200}, {300, 200}};
        for (const QPoint &corner : corners) {
            for (const QPoint &offset : {QPoint(-2, -2), QPoint(2, 2), QPoint(-2, 2), QPoint(2, -2)})
                QCOMPARE(painted.pixelColor(corner + offset).rgb(), blue.rgb());
        }
        // Beyond a handle the darkened picture shows again.
        QVERIFY(sameColor(painted.pixelColor(300 + 6, 200 + 6), painted.pixelColor(300 + 20, 200 + 20)));
    }

    void hiddenButtons()
    {
        auto screen = selectGreen();
        QVERIFY(screen);
        const ScreenShotButtons::Form &form = screen->toolbar()->form();
        QVERIFY(!form.btnAskAi->isVisible());
        QVERIFY(!form.btnGenSim->isVisible());
        for (QPushButton *button : {form.btnTranslate, form.btnSave, form.btnCancel, form.btnConfirm})
            QVERIFY(button->isVisible());
    }

    // Confirm hands the picture on before it is on the clipboard; no OCR is asked.
    void confirmCopies()
    {
        auto screen = selectGreen();
        QVERIFY(screen);
        FunctionImpl *function = device->functionImpl;
        function->setScreenShotScreen(screen.get());
        connectHandlers(screen.get(), function);
        QList<Emission> emissions;
        record(screen.get(), &emissions);
        QGuiApplication::clipboard()->clear();
        screen->toolbar()->form().btnConfirm->click();
        QCOMPARE(emissions.size(), 1);
        QCOMPARE(emissions.first().type, ScreenShotScreen::CopyToClipboard);
        QVERIFY(!emissions.first().clipboardHeldIt);
        QCOMPARE(QGuiApplication::clipboard()->image(), emissions.first().image);
        QVERIFY(allOf(emissions.first().image, kBlocks[1]));
        QVERIFY(!screen->isVisible());
        QCOMPARE(HttpClient::requestsInFlight(), 0);
    }

    // Translate: the dialog exists before the emission, both services are asked, the lines
    // reach the dialog joined by single commas; a re-translation takes a fresh picture.
    void translate()
    {
        auto screen = selectGreen();
        QVERIFY(screen);
        FunctionImpl *function = device->functionImpl;
        function->setScreenShotScreen(screen.get());
        connectHandlers(screen.get(), function);
        QList<Emission> emissions;
        record(screen.get(), &emissions);
        QVERIFY(!screen->translationDialog());
        const int before =
            ScreenShotButtons::sharedDialog() ? ScreenShotButtons::sharedDialog()->translateCount() : 0;
        screen->toolbar()->form().btnTranslate->click();
        QCOMPARE(emissions.size(), 1);
        QCOMPARE(emissions.first().type, ScreenShotScreen::Translate);
        QVERIFY(emissions.first().hadDialog);
        TranslationDialog *dialog = screen->translationDialog();
        QVERIFY(dialog);
        QVERIFY(dialog->isVisible());
        // Placed globally on the monitor: at the selection's left, above it when below is too short,
        // and moved as little as needed to lie wholly inside the monitor's available area.
        const QRect area = QGuiApplication::screenAt(kOrigin)->availableGeometry();
        const auto inside = [](int at, int length, int first, int last) {
            return std::max(first, std::min(at, last + 1 - length));
        };
        QCOMPARE(dialog->x(),
                 inside(kOrigin.x() + kGreenTopLeft.x(), dialog->width(), area.left(), area.right()));
        const int below = kGreenBottomRight.y() + 40;
        QCOMPARE(dialog->y(), inside(screen->toolbarHolder()->geometry().bottom() + dialog->height() > 480
                                         ? kGreenTopLeft.y() - dialog->height()
                                         : below,
                                     dialog->height(), area.top(), area.bottom()));
        QVERIFY(area.contains(dialog->geometry()));
        QTRY_COMPARE(dialog->translateCount(), before + 2);
        QCOMPARE(dialog->sourceText(), QStringLiteral("l1,l2,l3"));
        QCOMPARE(dialog->lastTranslateArguments(), (QStringList{QString(), QString()}));
        QCOMPARE(requestsOf(FO::Service::Baidu), 1);
        QCOMPARE(requestsOf(FO::Service::Azure), 1);

        emit dialog->reSnapShotTranslation();
        QCOMPARE(emissions.size(), 2);
        QCOMPARE(emissions.last().type, ScreenShotScreen::Translate);
        QVERIFY(emissions.last().key != emissions.first().key);
        QCOMPARE(emissions.last().image, screen->grabSelection().toImage());
        QCOMPARE(screen->translationDialog(), dialog);
        settle();

        // The next screen reuses the one dialog; the old toolbar no longer answers it. Kept inside
        // the monitor, the dialog now covers the selection's place: closed first, as the user
        // would, it lets the same selection be dragged again.
        screen.reset();
        dialog->hide();
        auto next = selectGreen();
        QVERIFY(next);
        QList<Emission> nextEmissions;
        record(next.get(), &nextEmissions);
        next->toolbar()->form().btnTranslate->click();
        QCOMPARE(next->translationDialog(), dialog);
        emit dialog->reSnapShotTranslation();
        QCOMPARE(nextEmissions.size(), 2);
    }

    // A reply that comes after the screen was deleted changes nothing.
    void replyAfterTheScreenWentIsDropped()
    {
        auto screen = selectGreen();
        QVERIFY(screen);
        FunctionImpl *function = device->functionImpl;
        function->setScreenShotScreen(screen.get());
        connectHandlers(screen.get(), function);
        holdReplies = true;
        screen->toolbar()->form().btnTranslate->click();
        TranslationDialog *dialog = screen->translationDialog();
        QVERIFY(dialog);
        dialog->setSourceText(QStringLiteral("kept"));
        const int translations = dialog->translateCount();
        QTRY_COMPARE(server.heldCount(), 2);
        screen.reset();
        QVERIFY(!function->screenShotScreen());
        server.releaseHeld();
        settle();
        QCOMPARE(dialog->sourceText(), QStringLiteral("kept"));
        QCOMPARE(dialog->translateCount(), translations);
    }

    // A click without a drag selects nothing: neither action hands a picture on.
    void emptySelectionEmitsNothing()
    {
        auto screen = openScreen();
        QVERIFY(screen);
        QList<Emission> emissions;
        record(screen.get(), &emissions);
        QVERIFY(XDisplayTools::xdotool(at(QPoint(250, 150)) + QStringList{"click", "1"}));
        QTRY_VERIFY(screen->toolbar());
        QCOMPARE(screen->startPoint(), QPoint(250, 150));
        QVERIFY(screen->grabSelection().isNull());
        screen->toolbar()->form().btnTranslate->click();
        QTest::keyClick(screen.get(), Qt::Key_Return);
        QVERIFY(emissions.isEmpty());
    }

    void save()
    {
        auto screen = selectGreen();
        QVERIFY(screen);
        QString asked;
        ScreenShotScreen::setSaveNameAsker([&asked](QWidget *) { return asked; });
        screen->toolbar()->form().btnSave->click();
        QVERIFY(screen->isVisible());
        QVERIFY(!screen->preview()->isVisible());

        QTemporaryDir dir;
        asked = dir.filePath(QStringLiteral("shot.jpg"));
        QSignalSpy tips(Toast::instance(), &Toast::tipRequested);
        screen->toolbar()->form().btnSave->click();
        QVERIFY(!screen->isVisible());
        QImageReader reader(asked);
        QCOMPARE(reader.format(), QByteArray("jpeg"));
        const QImage saved = reader.read();
        QCOMPARE(saved.size(), QSize(100, 100));
        QVERIFY(sameColor(saved.pixelColor(50, 50), kBlocks[1], 8));
        QCOMPARE(tips.count(), 1);
        QCOMPARE(tips.first().at(1).toString(), QStringLiteral("保存成功"));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("shot.jpg")});

        // A file that cannot be written keeps the screen.
        auto again = selectGreen();
        QVERIFY(again);
        asked = dir.filePath(QStringLiteral("missing/shot.jpg"));
        again->toolbar()->form().btnSave->click();
        QVERIFY(again->isVisible());
    }

private:
    // As the dispatcher connects them: directly, with the screen as context object.
    static void connectHandlers(ScreenShotScreen *screen, FunctionImpl *function)
    {
        QObject::connect(screen, &ScreenShotScreen::catchSreenShot, screen,
                         [function](ScreenShotScreen::ActionType type, const QPixmap *image) {
                             function->onBaiduOcrScreenShot(type, image);
                         });
        QObject::connect(screen, &ScreenShotScreen::catchSreenShot, screen,
                         [function](ScreenShotScreen::ActionType type, const QPixmap *image) {
                             function->onAzureOcrScreenShot(type, image);
                         });
    }
};

KELVARIN_TEST_MAIN(TestScreenShotScreen)
#include "tst_app_screenshot_screen_x11.moc"
