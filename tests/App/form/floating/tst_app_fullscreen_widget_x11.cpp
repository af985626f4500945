// The presentation overlay on two monitors: gears, the magnifier's lens and snapshot, the
// spotlight layer and the masks that stand in for a compositing manager. The test drives the
// 40 ms tick itself and reads painting through grab and the masks.
#include "LogCapture.h"
#include "TestMain.h"
#include "XServer.h"
#include "config/PointerSetting.h"
#include "device/DeviceContext.h"
#include "form/floating/FullScreenWidget.h"
#include "form/floating/Magnifier.h"
#include "systems/IDesktopWindows.h"

#include <QCursor>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QtTest>

#include <cmath>
#include <limits>
#include <memory>

using namespace KelvarinTest;

namespace {

TwoScreenDesktop &desktop()
{
    static TwoScreenDesktop twoScreens;
    return twoScreens;
}

// Before main: the application object connects to the two-screen desktop.
const bool s_ownDesktop = desktop().makeCurrent();

// A desktop with a compositing manager.
class CompositedDesktop : public IDesktopWindows
{
public:
    QVector<WindowId> topLevelWindowsOf(qint64) override { return {}; }
    WindowId foregroundWindow() override { return 0; }
    bool hasCompositor() override { return true; }
};

class PaintCounter : public QObject
{
public:
    explicit PaintCounter(QWidget *widget) { widget->installEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++count;
        return false;
    }
};

bool moveCursor(const QPoint &pos)
{
    QCursor::setPos(pos);
    return QTest::qWaitFor([&pos] { return QCursor::pos() == pos; }, 5000);
}

// A picture whose pixel (x, y) is (x % 256, y % 256, 7).
QImage pattern(const QSize &size)
{
    QImage image(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y) {
        for (int x = 0; x < size.width(); ++x)
            image.setPixel(x, y, qRgb(x % 256, y % 256, 7));
    }
    return image;
}

int alphaAt(QWidget *widget, const QPoint &pos)
{
    return widget->grab().toImage().pixelColor(pos).alpha();
}

} // namespace

class FullScreenWidgetTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<DeviceContext> m_device;
    PointerSetting *m_setting = nullptr;
    std::unique_ptr<FullScreenWidget> m_overlay;

    void tick() { QVERIFY(QMetaObject::invokeMethod(m_overlay.get(), "onTick")); }
    // Lets the window system's exposures settle before paints are counted.
    void settle()
    {
        QCoreApplication::processEvents();
        QTest::qWait(200);
        QCoreApplication::processEvents();
    }

private slots:
    void initTestCase()
    {
        if (!s_ownDesktop)
            QSKIP("the two-screen desktop (Xvfb with a nested Xephyr) could not be started");
        QCOMPARE(QGuiApplication::screens().size(), 2);
        QVERIFY(!IDesktopWindows::instance()->hasCompositor());
    }

    void init()
    {
        QVERIFY(moveCursor(QPoint(400, 300)));
        m_device = std::make_unique<DeviceContext>();
        m_setting = new PointerSetting();
        m_device->setting = m_setting;
        m_overlay = std::make_unique<FullScreenWidget>();
        m_overlay->setContext(m_device.get());
    }

    void cleanup()
    {
        m_overlay.reset();
        m_device.reset();
        delete m_setting;
        IDesktopWindows::setInstance(nullptr);
    }

    void gears_data()
    {
        QTest::addColumn<int>("function");
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("up");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<bool>("warns");
        QTest::newRow("spotlight up") << 0 << "100" << true << "200" << false;
        QTest::newRow("spotlight up at the top") << 0 << "300" << true << "300" << false;
        QTest::newRow("spotlight down at the bottom") << 0 << "100" << false << "100" << false;
        QTest::newRow("spotlight outside, up") << 0 << "150" << true << "100" << true;
        QTest::newRow("spotlight outside, down") << 0 << "150" << false << "150" << true;
        QTest::newRow("magnifier up") << 1 << "400*266" << true << "600*400" << false;
        QTest::newRow("magnifier up at the top") << 1 << "600*400" << true << "600*400" << false;
        QTest::newRow("magnifier down at the bottom") << 1 << "300*200" << false << "300*200" << false;
        QTest::newRow("magnifier compared as text") << 1 << "400,266" << true << "300*200" << true;
        QTest::newRow("cursor down") << 2 << "50" << false << "25" << false;
        QTest::newRow("cursor up at the top") << 2 << "100" << true << "100" << false;
    }

    // One gear table for all three; a value outside it warns, and "up" then picks the first gear.
    void gears()
    {
        QFETCH(int, function);
        QFETCH(QString, value);
        QFETCH(bool, up);
        const auto current = [this, function] {
            return function == 0   ? QString::number(m_setting->mKey_spotLightRadius)
                   : function == 1 ? m_setting->mKey_magnifierSize
                                   : QString::number(m_setting->mKey_cursorRadius);
        };
        if (function == 1)
            m_setting->mKey_magnifierSize = value;
        else if (function == 0)
            m_setting->mKey_spotLightRadius = value.toInt();
        else
            m_setting->mKey_cursorRadius = value.toInt();
        m_overlay->startFunction(function);
        LogCapture log;
        up ? m_overlay->levelUp() : m_overlay->levelDown();
        QTEST(current(), "expected");
        QTEST(!log.linesAt(QsLogging::WarnLevel, QStringLiteral("调节档位时没有找到对应的档位: ")).isEmpty(),
              "warns");
        QCOMPARE(m_overlay->currentFunction(), function);
    }

    void unknownFunctionIgnored()
    {
        LogCapture log;
        m_overlay->startFunction(5);
        QCOMPARE(m_overlay->currentFunction(), int(FullScreenWidget::None));
        QVERIFY(!m_overlay->refreshTimer()->isActive());
        QCOMPARE(log.linesAt(QsLogging::WarnLevel, QStringLiteral("does not exist")).size(), 1);
        m_overlay->levelUp();
        QCOMPARE(m_setting->mKey_cursorRadius, 25);
    }

    void magnifierRatio_data()
    {
        QTest::addColumn<double>("ratio");
        QTest::addColumn<QString>("size");
        QTest::addColumn<double>("zoom");
        QTest::addColumn<QSize>("lens");
        QTest::addColumn<QSize>("source");
        QTest::addColumn<bool>("warns");
        const QString lens = QStringLiteral("300*200");
        QTest::newRow("1.5") << 1.5 << lens << 1.5 << QSize(300, 200) << QSize(200, 133) << false;
        QTest::newRow("zero") << 0.0 << lens << 2.0 << QSize(300, 200) << QSize(150, 100) << true;
        QTest::newRow("negative") << -1.0 << lens << 2.0 << QSize(300, 200) << QSize(150, 100) << true;
        QTest::newRow("not a number") << std::numeric_limits<double>::quiet_NaN() << lens << 2.0
                                      << QSize(300, 200) << QSize(150, 100) << true;
        // The source is at most the 800 x 600 screen, in the lens's aspect, and at least a pixel.
        QTest::newRow("0.05") << 0.05 << lens << 0.375 << QSize(300, 200) << QSize(800, 533) << false;
        QTest::newRow("1e-300") << 1e-300 << lens << 0.375 << QSize(300, 200) << QSize(800, 533) << false;
        QTest::newRow("1e300") << 1e300 << lens << 200.0 << QSize(300, 200) << QSize(1, 1) << false;
        QTest::newRow("0.05, default lens")
            << 0.05 << "600*400" << 0.75 << QSize(600, 400) << QSize(800, 533) << false;
        // The lens is at most the screen.
        QTest::newRow("lens beyond the screen")
            << 2.0 << "100000*100000" << 2.0 << QSize(800, 600) << QSize(400, 300) << false;
        QTest::newRow("lens beyond int")
            << 2.0 << "2147483647*2147483647" << 2.0 << QSize(800, 600) << QSize(400, 300) << false;
    }

    // A ratio that would divide by zero or below is 2.0, with a warning; zoom, lens and source
    // are bounded by the screen.
    void magnifierRatio()
    {
        QFETCH(double, ratio);
        QFETCH(QString, size);
        m_setting->mKey_magnifierRatio = ratio;
        m_setting->mKey_magnifierSize = size;
        LogCapture log;
        m_overlay->startFunction(FullScreenWidget::Magnifier);
        QTEST(m_overlay->lens()->zoom(), "zoom");
        QTEST(m_overlay->lens()->lensSize(), "lens");
        QTEST(m_overlay->lens()->size(), "lens");
        QTEST(m_overlay->lens()->sourceSize(), "source");
        QTEST(!log.linesAt(QsLogging::WarnLevel, QStringLiteral("Magnifier zoom")).isEmpty(), "warns");
        QVERIFY(m_overlay->lens()->isReady());
        QFETCH(QSize, lens);
        QCOMPARE(m_overlay->lens()->lensImage().width(), lens.width());
    }

    // Neither "w*h" nor "w,h": lens and window of 0 x 0.
    void magnifierSizeNotUnderstood()
    {
        m_setting->mKey_magnifierSize = QStringLiteral("600x400");
        m_overlay->startFunction(FullScreenWidget::Magnifier);
        QCOMPARE(m_overlay->lens()->lensSize(), QSize(0, 0));
        QCOMPARE(m_overlay->lens()->size(), QSize(0, 0));
    }

    // The lens copies the source rectangle; 1.0 shows it unscaled, and the part beyond the
    // screen's edge is (0, 0, 2).
    void lensPicture()
    {
        Magnifier lens;
        const QImage screen = pattern(QSize(640, 480));
        lens.setScreen(QRect(800, 0, 640, 480), screen);
        lens.setMode(1);
        lens.setZoom(1.0);
        lens.setLensSize(60, 40);
        lens.setWindowSize(60, 40);
        lens.followCursor(QPoint(900, 100));
        QVERIFY(lens.isReady());
        QCOMPARE(lens.lensImage().size(), QSize(60, 40));
        QCOMPARE(lens.lensImage(), screen.copy(70, 80, 60, 40).convertToFormat(QImage::Format_RGB888));
        QCOMPARE(lens.geometry(), QRect(870, 80, 60, 40));

        // At the top-left corner of the second screen.
        lens.setZoom(2.0);
        lens.followCursor(QPoint(805, 4));
        QCOMPARE(lens.sourceSize(), QSize(30, 20));
        const QImage source = Magnifier::sourceImage(screen, QRect(805 - 800 - 15, 4 - 10, 30, 20));
        QCOMPARE(source.pixelColor(0, 0), QColor(0, 0, 2));
        QCOMPARE(source.pixelColor(9, 5), QColor(0, 0, 2));
        QCOMPARE(source.pixelColor(10, 6), QColor(0, 0, 7));
        QCOMPARE(lens.lensImage().width(), 60);
    }

    // The magnifier grabs its screen once per start and per screen change, never per tick.
    void magnifierSnapshot()
    {
        m_overlay->startFunction(FullScreenWidget::Magnifier);
        m_overlay->show();
        QCOMPARE(m_overlay->refreshTimer()->interval(), 40);
        QVERIFY(m_overlay->refreshTimer()->isActive());
        QVERIFY(m_overlay->screenImage());
        QCOMPARE(m_overlay->screenImage()->size(), QSize(800, 600));
        const qint64 first = m_overlay->screenImage()->cacheKey();
        QCOMPARE(m_overlay->geometry(), QRect(0, 0, 800, 600));
        for (int x : {410, 420, 430}) {
            QVERIFY(moveCursor(QPoint(x, 300)));
            tick();
            QCOMPARE(m_overlay->screenImage()->cacheKey(), first);
            QCOMPARE(m_overlay->lens()->geometry().topLeft(), QPoint(x - 300, 300 - 200));
        }

        QVERIFY(moveCursor(QPoint(1000, 100)));
        tick();
        QCOMPARE(m_overlay->screenImage()->size(), QSize(640, 480));
        const qint64 second = m_overlay->screenImage()->cacheKey();
        QVERIFY(second != first);
        QCOMPARE(m_overlay->geometry(), QRect(800, 0, 640, 480));
        QCOMPARE(m_overlay->lens()->screenRect(), QRect(800, 0, 640, 480));
        tick();
        QCOMPARE(m_overlay->screenImage()->cacheKey(), second);

        m_overlay->stopFunction();
        QVERIFY(!m_overlay->screenImage());
        QVERIFY(!m_overlay->lens()->isVisible());
        QVERIFY(!m_overlay->refreshTimer()->isActive());
        m_overlay->startFunction(FullScreenWidget::Magnifier);
        QVERIFY(m_overlay->screenImage()->cacheKey() != second);
    }

    // With the cursor at rest a tick paints nothing, neither the spotlight nor the lens.
    void restingCursorPaintsNothing()
    {
        PaintCounter overlayPaints(m_overlay.get());
        m_overlay->startFunction(FullScreenWidget::Spotlight);
        m_overlay->showFullScreen();
        QVERIFY(QTest::qWaitForWindowExposed(m_overlay.get()));
        settle();
        QVERIFY(overlayPaints.count > 0);
        const int painted = overlayPaints.count;
        for (int i = 0; i < 5; ++i)
            tick();
        QCoreApplication::processEvents();
        QCOMPARE(overlayPaints.count, painted);
        QVERIFY(moveCursor(QPoint(450, 300)));
        tick();
        QTRY_VERIFY(overlayPaints.count > painted);

        m_overlay->stopFunction();
        m_overlay->hide();
        m_overlay->startFunction(FullScreenWidget::Magnifier);
        m_overlay->show();
        PaintCounter lensPaints(m_overlay->lens());
        QVERIFY(QTest::qWaitForWindowExposed(m_overlay->lens()));
        settle();
        const int lensPainted = lensPaints.count;
        const int overlayPainted = overlayPaints.count;
        for (int i = 0; i < 5; ++i)
            tick();
        QCoreApplication::processEvents();
        QCOMPARE(lensPaints.count, lensPainted);
        QCOMPARE(overlayPaints.count, overlayPainted);
    }

    // The spotlight's hole under the cursor; on screen 1 the layer is rebuilt for that screen
    // and the overlay moves there. Without a compositor the dark part is the darkened screen,
    // painted opaque.
    void spotlightFollowsTheCursor()
    {
        m_overlay->startFunction(FullScreenWidget::Spotlight);
        m_overlay->showFullScreen();
        QVERIFY(m_overlay->isSpotlightReady());
        QCOMPARE(m_overlay->spotlightLayer()->size(), QSize(800, 600));
        QCOMPARE(alphaAt(m_overlay.get(), QPoint(400, 300)), 0);
        QCOMPARE(alphaAt(m_overlay.get(), QPoint(400, 300 + 110)), 255);
        QCOMPARE(m_overlay->cachedScreen(), QGuiApplication::primaryScreen());

        QVERIFY(moveCursor(QPoint(1000, 100)));
        tick();
        QCOMPARE(m_overlay->spotlightLayer()->size(), QSize(640, 480));
        QCOMPARE(m_overlay->geometry(), QRect(800, 0, 640, 480));
        QVERIFY(m_overlay->cachedScreen() != QGuiApplication::primaryScreen());
        QCOMPARE(alphaAt(m_overlay.get(), QPoint(200, 100)), 0);
        QCOMPARE(alphaAt(m_overlay.get(), QPoint(10, 10)), 255);
        // The window mask stands in for the missing compositing manager.
        QVERIFY(!m_overlay->mask().contains(QPoint(200, 100)));
        QVERIFY(m_overlay->mask().contains(QPoint(10, 10)));
        QVERIFY(m_overlay->mask().contains(QPoint(200, 100 + 105)));
    }

    // Started, stopped and started again at rest: the hole is drawn at once.
    void spotlightRestartAtRest()
    {
        m_overlay->startFunction(FullScreenWidget::Spotlight);
        m_overlay->stopFunction();
        QVERIFY(!m_overlay->spotlightLayer());
        m_overlay->startFunction(FullScreenWidget::Spotlight);
        QVERIFY(m_overlay->isSpotlightReady());
        QCOMPARE(alphaAt(m_overlay.get(), QPoint(400, 300)), 0);
    }

    // A new radius shows with the next movement of the cursor.
    void spotlightGearWithNextMovement()
    {
        m_overlay->startFunction(FullScreenWidget::Spotlight);
        const QPoint ring(400 + 150, 300);
        QCOMPARE(alphaAt(m_overlay.get(), ring), 255);
        m_overlay->levelUp();
        QCOMPARE(m_setting->mKey_spotLightRadius, 200);
        tick();
        QCOMPARE(alphaAt(m_overlay.get(), ring), 255);
        QVERIFY(moveCursor(QPoint(401, 300)));
        tick();
        QCOMPARE(alphaAt(m_overlay.get(), ring), 0);
    }

    // The electronic cursor: a dot of the setting's colour centred on the cursor, cut round
    // without a compositing manager.
    void electronicCursor()
    {
        m_setting->mKey_cursorColor = QStringLiteral("#00ff00");
        m_overlay->startFunction(FullScreenWidget::DigitalLight);
        m_overlay->show();
        Magnifier *dot = m_overlay->lens();
        QCOMPARE(dot->mode(), 2);
        QCOMPARE(dot->geometry(), QRect(400 - 25, 300 - 25, 50, 50));
        QVERIFY(dot->isVisible());
        QCOMPARE(dot->grab().toImage().pixelColor(25, 25), QColor(0, 255, 0));
        QVERIFY(dot->mask().contains(QPoint(25, 25)));
        QVERIFY(!dot->mask().contains(QPoint(1, 1)));
        // The overlay itself keeps only the dot's place.
        QVERIFY(m_overlay->mask().boundingRect().width() <= 50);
        QVERIFY(moveCursor(QPoint(500, 200)));
        tick();
        QCOMPARE(dot->geometry().topLeft(), QPoint(500 - 25, 200 - 25));
    }

    void radiiFitTheScreen_data()
    {
        QTest::addColumn<int>("function");
        QTest::addColumn<int>("radius");
        for (const int radius : {0, -5, 100000, 1200000000}) {
            QTest::addRow("cursor, %d", radius) << int(FullScreenWidget::DigitalLight) << radius;
            QTest::addRow("spotlight, %d", radius) << int(FullScreenWidget::Spotlight) << radius;
        }
    }

    // Synced settings may hold any radius: the circle fits the screen under the cursor.
    void radiiFitTheScreen()
    {
        QFETCH(int, function);
        QFETCH(int, radius);
        m_setting->mKey_cursorRadius = radius;
        m_setting->mKey_spotLightRadius = radius;
        m_overlay->startFunction(function);
        m_overlay->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_overlay.get()));
        const QScreen *screen = QGuiApplication::screenAt(QPoint(400, 300));
        QVERIFY(screen);
        const int shorter = std::min(screen->geometry().width(), screen->geometry().height());
        QRect circle;
        if (function == FullScreenWidget::DigitalLight) {
            circle = m_overlay->lens()->geometry();
        } else {
            // Masked without a compositor: the overlay leaves out its circle.
            circle = (QRegion(m_overlay->rect()) - m_overlay->mask()).boundingRect();
        }
        QVERIFY2(circle.width() <= shorter && circle.height() <= shorter,
                 qPrintable(QStringLiteral("%1x%2").arg(circle.width()).arg(circle.height())));
        if (radius <= 0)
            QVERIFY(circle.width() <= 1);
        else
            QCOMPARE(circle.width(), shorter);
        m_overlay->stopFunction();
    }

    // With a compositing manager the windows stay unmasked.
    void noMasksWithCompositor()
    {
        CompositedDesktop composited;
        IDesktopWindows::setInstance(&composited);
        m_overlay->startFunction(FullScreenWidget::Spotlight);
        QVERIFY(m_overlay->mask().isEmpty());
        m_overlay->startFunction(FullScreenWidget::DigitalLight);
        QVERIFY(m_overlay->lens()->mask().isEmpty());
        QVERIFY(m_overlay->mask().isEmpty());
        IDesktopWindows::setInstance(nullptr);
    }
};

KELVARIN_TEST_MAIN(FullScreenWidgetTest)
#include "tst_app_fullscreen_widget_x11.moc"
