#include "LogCapture.h"
#include "TestMain.h"

#include "qui/control/AnimationButton.h"
#include "qui/control/ChildQSlider.h"
#include "qui/control/CustomSliderEx.h"
#include "qui/control/IconCheckBoxItem.h"
#include "qui/control/ImageSwitch.h"
#include "qui/control/QImageWidget.h"

#include <QFile>
#include <QGraphicsOpacityEffect>
#include <QGraphicsScene>
#include <QGraphicsSceneMouseEvent>
#include <QGraphicsSceneWheelEvent>
#include <QLabel>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>

using KelvarinTest::LogCapture;

namespace {

QString switchPicture(bool on, int style)
{
    return QStringLiteral(":/resource/image/imageswitch/btncheck%1%2.png")
        .arg(on ? QStringLiteral("on") : QStringLiteral("off"))
        .arg(style);
}

void fire(QTimer *timer)
{
    QVERIFY(QMetaObject::invokeMethod(timer, "timeout", Qt::DirectConnection));
}

void sendWheel(QGraphicsScene &scene, QGraphicsItem *item, int delta, QPointF pos = QPointF())
{
    QGraphicsSceneWheelEvent event(QEvent::GraphicsSceneWheel);
    event.setDelta(delta);
    event.setPos(pos);
    scene.sendEvent(item, &event);
}

void sendMouse(QGraphicsScene &scene, QGraphicsItem *item, QEvent::Type type, Qt::MouseButton button,
               QPointF pos)
{
    QGraphicsSceneMouseEvent event(type);
    event.setButton(button);
    event.setButtons(type == QEvent::GraphicsSceneMouseRelease ? Qt::NoButton : Qt::MouseButtons(button));
    event.setPos(pos);
    scene.sendEvent(item, &event);
}

} // namespace

class TestKitControls : public QObject
{
    Q_OBJECT
private slots:
    void newSwitchIsOffInStyleFour()
    {
        ImageSwitch sw;
        QVERIFY(!sw.isChecked());
        QCOMPARE(sw.getButtonStyle(), ImageSwitch::ButtonStyle_4);
        QCOMPARE(sw.currentImage(), switchPicture(false, 4));
        QCOMPARE(sw.sizeHint(), QSize(36, 20));
        QCOMPARE(sw.minimumSizeHint(), QSize(36, 20));
        QVERIFY(!QImage(sw.currentImage()).isNull());
    }

    void switchStyles_data()
    {
        QTest::addColumn<int>("style");
        QTest::addColumn<bool>("checked");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QSize>("hint");
        QTest::addColumn<QString>("picture");
        QTest::newRow("style 1 off") << 0 << false << QSize(87, 28) << QSize(87, 28)
                                     << switchPicture(false, 1);
        QTest::newRow("style 2 on") << 1 << true << QSize(87, 28) << QSize(87, 28) << switchPicture(true, 2);
        QTest::newRow("style 3 on") << 2 << true << QSize(96, 38) << QSize(87, 28) << switchPicture(true, 3);
        QTest::newRow("outside the styles")
            << 7 << true << QSize(50, 50) << QSize(87, 28) << switchPicture(true, 4);
    }

    void switchStyles()
    {
        QFETCH(int, style);
        QFETCH(bool, checked);
        QFETCH(QSize, size);
        QFETCH(QSize, hint);
        QFETCH(QString, picture);
        ImageSwitch sw;
        sw.resize(50, 50);
        sw.setChecked(checked);
        sw.setButtonStyle(ImageSwitch::ButtonStyle(style));
        QCOMPARE(int(sw.getButtonStyle()), style);
        QCOMPARE(sw.size(), size);
        QCOMPARE(sw.sizeHint(), hint);
        QCOMPARE(sw.currentImage(), picture);
        QCOMPARE(sw.isChecked(), checked);
        QCOMPARE(sw.property("buttonStyle").toInt(), style);
    }

    void onlyClicksReportTheState()
    {
        ImageSwitch sw;
        QSignalSpy changed(&sw, &ImageSwitch::checkedChanged);
        sw.setChecked(true);
        sw.setChecked(true);
        QVERIFY(sw.isChecked());
        QCOMPARE(changed.size(), 0);
        sw.setChecked(false);
        QTest::mouseClick(&sw, Qt::LeftButton);
        QTest::mouseClick(&sw, Qt::RightButton);
        QCOMPARE(changed.size(), 2);
        QCOMPARE(changed.at(0).at(0).toBool(), true);
        QCOMPARE(changed.at(1).at(0).toBool(), false);
        QCOMPARE(sw.currentImage(), switchPicture(false, 4));
    }

    void switchPaintsItsPictureCentred()
    {
        ImageSwitch sw;
        sw.resize(56, 40);
        const QImage off = sw.grab().toImage();
        sw.setChecked(true);
        const QImage on = sw.grab().toImage();
        const QImage onPicture(switchPicture(true, 4));
        // The picture is 36 x 20, drawn at (10, 10): its knob sits at the right, its track at the left.
        QCOMPARE(QColor(on.pixel(10 + 10, 10 + 10)), QColor(onPicture.pixel(10, 10)));
        QCOMPARE(QColor(on.pixel(10 + 26, 10 + 10)), QColor(onPicture.pixel(26, 10)));
        QVERIFY(off.pixel(20, 20) != on.pixel(20, 20));
    }

    void rowReportsItsSwitch_data()
    {
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<int>("reports");
        QTest::newRow("enabled") << true << 1;
        QTest::newRow("disabled") << false << 0;
    }

    void rowReportsItsSwitch()
    {
        QFETCH(bool, enabled);
        QFETCH(int, reports);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("app.png"));
        QImage picture(40, 30, QImage::Format_ARGB32);
        picture.fill(Qt::darkCyan);
        QVERIFY(picture.save(path));

        IconCheckBoxItem row;
        QCOMPARE(row.label(), QStringLiteral("TextLabel"));
        row.setData(path, QStringLiteral("Notes"), enabled, QSize(24, 24));
        QCOMPARE(row.iconLabel()->size(), QSize(24, 24));
        QCOMPARE(row.iconLabel()->pixmap(Qt::ReturnByValue).size(), QSize(24, 24));
        QSignalSpy changed(&row, &IconCheckBoxItem::checkedChanged);
        QTest::mouseClick(row.switchButton(), Qt::LeftButton);
        QCOMPARE(changed.size(), reports);
        if (reports) {
            QCOMPARE(changed.at(0).at(0).toBool(), true);
            QCOMPARE(changed.at(0).at(1).toString(), path);
            QCOMPARE(changed.at(0).at(2).toString(), QStringLiteral("Notes"));
        }
    }

    void rowWithAProgramOrAMissingFile()
    {
        QTemporaryDir dir;
        const QString program = dir.filePath(QStringLiteral("tool"));
        QFile file(program);
        QVERIFY(file.open(QFile::WriteOnly));
        file.write("#!/bin/sh\n");
        file.close();
        QVERIFY(file.setPermissions(file.permissions() | QFile::ExeOwner));
        IconCheckBoxItem row;
        row.setData(program, QStringLiteral("Tool"), true, QSize(16, 16));
        const QPixmap icon = row.iconLabel()->pixmap(Qt::ReturnByValue);
        QVERIFY(icon.width() <= 16 && icon.height() <= 16);

        row.setData(dir.filePath(QStringLiteral("missing.png")), QStringLiteral("Gone"), true, QSize(16, 16));
        QVERIFY(row.iconLabel()->pixmap(Qt::ReturnByValue).isNull());
        QCOMPARE(row.label(), QStringLiteral("Gone"));
    }

    void animationStepsAndResumes()
    {
        AnimationButton button;
        button.setPlaying(true);
        QVERIFY(button.isPlaying());
        QVERIFY(!button.isAnimating());
        {
            LogCapture log;
            button.startAnimation(50);
            QCOMPARE(
                log.linesAt(QsLogging::FatalLevel, QStringLiteral("Timer is not created in AnimationButton"))
                    .size(),
                1);
        }
        button.stopAnimation();

        button.initAnimation();
        button.startAnimation(50);
        QVERIFY(button.isAnimating());
        QCOMPARE(button.animationTimer()->interval(), 50);
        QCOMPARE(button.animationTimer()->timerType(), Qt::PreciseTimer);

        QList<double> expected{1.0, 1.0, 1.0};
        for (int i = 0; i < 18; ++i)
            expected.append(0.95 - 0.05 * i);
        QSignalSpy ticks(&button, &AnimationButton::sigTimeout);
        for (int i = 0; i < expected.size(); ++i) {
            fire(button.animationTimer());
            QVERIFY2(qAbs(button.opacityEffect()->opacity() - expected.at(i)) < 1e-4,
                     qPrintable(QString::number(i)));
            QCOMPARE(ticks.size(), i + 1);
        }
        // Back up again after 0.1.
        fire(button.animationTimer());
        QVERIFY(qAbs(button.opacityEffect()->opacity() - 0.15) < 1e-4);
        fire(button.animationTimer());
        QVERIFY(qAbs(button.opacityEffect()->opacity() - 0.2) < 1e-4);

        button.stopAnimation();
        QVERIFY(!button.isAnimating());
        QCOMPARE(button.opacityEffect()->opacity(), 1.0);
        button.startAnimation(40);
        fire(button.animationTimer());
        QVERIFY(qAbs(button.opacityEffect()->opacity() - 0.25) < 1e-4);
        QCOMPARE(button.animationTimer()->interval(), 40);
        button.stopAnimation();
    }

    void clickChoosesTheStopUnderThePointer_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("x");
        QTest::addColumn<int>("stop");
        QTest::newRow("70 of 300") << 300 << 70 << 1;
        QTest::newRow("69 of 300") << 300 << 69 << 0;
        QTest::newRow("280 of 300") << 300 << 280 << 3;
        QTest::newRow("beyond the range") << 300 << 299 << 3;
        QTest::newRow("too narrow") << 2 << 1 << 2;
    }

    void clickChoosesTheStopUnderThePointer()
    {
        QFETCH(int, width);
        QFETCH(int, x);
        QFETCH(int, stop);
        ChildQSlider slider;
        QCOMPARE(slider.orientation(), Qt::Horizontal);
        slider.setRange(0, 3);
        slider.setValue(2);
        slider.resize(width, 30);
        QTest::mouseClick(&slider, Qt::LeftButton, Qt::NoModifier, QPoint(x, 10));
        QCOMPARE(slider.value(), stop);
    }

    void stopsReportTheirValues()
    {
        CustomSliderEx scale;
        QCOMPARE(scale.slider()->objectName(), QStringLiteral("CustomSlider"));
        QSignalSpy values(&scale, &CustomSliderEx::slotSetValue);
        scale.slider()->setValue(1);
        QCOMPARE(scale.scale(1).color, QColor(Qt::red));
        scale.slider()->setValue(2);
        QCOMPARE(values.size(), 2);
        QCOMPARE(values.at(0).at(0).toInt(), 1200);
        QCOMPARE(values.at(1).at(0).toInt(), 1200);
        QCOMPARE(scale.scale(1).color, QColor(Qt::black));
        QCOMPARE(scale.scale(2).color, QColor(Qt::red));

        scale.setSliderScaleRange(0, 5);
        QTest::keyClick(scale.slider(), Qt::Key_End);
        QCOMPARE(scale.slider()->value(), 5);
        QCOMPARE(values.last().at(0).toInt(), 0);
        QCOMPARE(scale.scale(4).value, 0);
        QCOMPARE(scale.scale(5).value, 0);
        QCOMPARE(scale.scale(5).color, QColor(Qt::red));

        LogCapture log;
        scale.setSliderScaleRange(1, 8);
        QCOMPARE(log.linesWith(QStringLiteral("Failed to setSliderScaleRange: ")).size(), 1);
        QCOMPARE(scale.slider()->maximum(), 5);
    }

    void labelsSitAboveTheirStops()
    {
        CustomSliderEx scale;
        scale.slider()->setFixedWidth(310);
        scale.resize(400, 120);
        scale.show();
        QVERIFY(QTest::qWaitForWindowExposed(&scale));
        const QList<QPoint> positions = scale.labelPositions();
        QCOMPARE(positions.size(), 4);
        const int y = scale.slider()->geometry().top() - 10;
        QCOMPARE(positions, (QList<QPoint>{{0, y}, {100, y}, {200, y}, {300, y}}));

        LogCapture log;
        scale.setSliderScaleRange(0, 0);
        QCOMPARE(log.linesWith(QStringLiteral("empty range")).size(), 1);
        QVERIFY(scale.labelPositions().isEmpty());
        QVERIFY(!scale.grab().isNull());
    }

    void imageZoom_data()
    {
        QTest::addColumn<QSize>("picture");
        QTest::addColumn<QSize>("view");
        QTest::addColumn<QPointF>("start");
        QTest::addColumn<QList<int>>("deltas");
        QTest::addColumn<double>("scale");
        QTest::addColumn<QPointF>("end");
        const QSize wide(2000, 1000);
        const QSize view(800, 600);
        QTest::newRow("fitted") << wide << view << QPointF() << QList<int>{} << 0.4 << QPointF();
        QTest::newRow("one step up") << wide << view << QPointF() << QList<int>{120} << 0.44 << QPointF();
        QTest::newRow("up to the limit")
            << QSize(2, 2) << QSize(99, 99) << QPointF() << QList<int>{120, 120} << 54.45 << QPointF();
        QTest::newRow("out at the fit resets")
            << wide << view << QPointF(30, 20) << QList<int>{-120} << 0.4 << QPointF();
        QTest::newRow("zero delta zooms out")
            << wide << view << QPointF() << QList<int>{0} << 0.36 << QPointF();
    }

    void imageZoom()
    {
        QFETCH(QSize, picture);
        QFETCH(QSize, view);
        QFETCH(QPointF, start);
        QFETCH(QList<int>, deltas);
        QFETCH(double, scale);
        QFETCH(QPointF, end);
        QPixmap pixmap(picture);
        pixmap.fill(Qt::gray);
        QGraphicsScene scene;
        auto *item = new QImageWidget(pixmap);
        scene.addItem(item);
        QCOMPARE(item->boundingRect(),
                 QRectF(-(picture.width() / 2), -(picture.height() / 2), picture.width(), picture.height()));
        item->fitToView(view.width(), view.height());
        item->setPos(start);
        for (int delta : deltas)
            sendWheel(scene, item, delta);
        QVERIFY(qAbs(item->getScaleValue() - scale) < 1e-9);
        QVERIFY(qAbs(item->scale() - scale) < 1e-9);
        QCOMPARE(item->pos(), end);
    }

    void wheelZoomsAroundThePointer()
    {
        QPixmap pixmap(2000, 1000);
        pixmap.fill(Qt::gray);
        QGraphicsScene scene;
        auto *item = new QImageWidget(pixmap);
        scene.addItem(item);
        item->fitToView(800, 600);
        sendWheel(scene, item, 120, QPointF(100, 50));
        QCOMPARE(item->pos(), QPointF(-100 * 0.4 * 0.1, -50 * 0.4 * 0.1));
    }

    void dragThenRightClickReturnsToTheFit()
    {
        QPixmap pixmap(2000, 1000);
        pixmap.fill(Qt::gray);
        QGraphicsScene scene;
        auto *item = new QImageWidget(pixmap);
        scene.addItem(item);
        item->fitToView(800, 600);
        sendMouse(scene, item, QEvent::GraphicsSceneMousePress, Qt::LeftButton, QPointF(0, 0));
        sendMouse(scene, item, QEvent::GraphicsSceneMouseMove, Qt::LeftButton, QPointF(10, 5));
        QCOMPARE(item->pos(), QPointF(4, 2));
        sendMouse(scene, item, QEvent::GraphicsSceneMouseRelease, Qt::LeftButton, QPointF(10, 5));
        sendMouse(scene, item, QEvent::GraphicsSceneMouseMove, Qt::NoButton, QPointF(50, 50));
        QCOMPARE(item->pos(), QPointF(4, 2));
        sendWheel(scene, item, 120);
        sendMouse(scene, item, QEvent::GraphicsSceneMousePress, Qt::RightButton, QPointF(3, 3));
        QCOMPARE(item->pos(), QPointF(0, 0));
        QCOMPARE(item->getScaleValue(), 0.4);
        QCOMPARE(item->scale(), 0.4);
    }

    void nullPictureIsNotFitted()
    {
        QGraphicsScene scene;
        auto *item = new QImageWidget(QPixmap());
        scene.addItem(item);
        LogCapture log;
        item->fitToView(800, 600);
        QCOMPARE(log.linesAt(QsLogging::WarnLevel, QStringLiteral("fitToView")).size(), 1);
        QCOMPARE(item->getScaleValue(), 0.0);
        QCOMPARE(item->scale(), 1.0);
        QVERIFY(item->boundingRect().isEmpty());
    }
};

KELVARIN_TEST_MAIN(TestKitControls)
#include "tst_app_kitcontrols.moc"
