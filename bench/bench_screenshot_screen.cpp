// The selection screen during a drag: repaints per second of the screen (picture, darkened
// outside, outline, size box, handles, preview) against a widget that only draws the same
// picture; prints both and the ratio. Needs an X display of 3840 x 2160, e.g.
//   xvfb-run -s "-screen 0 3840x2160x24" bench_screenshot_screen [moves]   (default: 200)
#include "BenchRow.h"
#include "qui/screenshot/ScreenShotScreen.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QPainter>
#include <QTest>

#include <cstdio>

namespace {

class PixmapOnly : public QWidget
{
public:
    explicit PixmapOnly(const QPixmap &pixmap) : m_pixmap(pixmap) {}

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.drawPixmap(0, 0, m_pixmap);
    }

private:
    QPixmap m_pixmap;
};

QPoint dragPoint(int i, const QRect &bounds)
{
    return QPoint(200 + (i * 7) % (bounds.width() - 400), 200 + (i * 5) % (bounds.height() - 400));
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    const int moves = argc > 1 ? qMax(10, atoi(argv[1])) : 200;

    ScreenShotScreen screen;
    screen.showFullScreen();
    if (!QTest::qWaitForWindowExposed(&screen)) {
        std::fprintf(stderr, "the screen did not show\n");
        return 1;
    }
    const QRect bounds = screen.capturedGeometry();
    std::printf("capture %dx%d\n", screen.capturedPixmap().width(), screen.capturedPixmap().height());

    const QPoint origin = bounds.topLeft();
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(100, 100), QPointF(origin + QPoint(100, 100)),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&screen, &press);
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < moves; ++i) {
        const QPoint p = dragPoint(i, bounds);
        QMouseEvent move(QEvent::MouseMove, QPointF(p), QPointF(origin + p), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QApplication::sendEvent(&screen, &move); // repaints at once
    }
    const double screenRate = moves * 1000.0 / qMax<qint64>(1, timer.elapsed());
    screen.hide();

    PixmapOnly peer(screen.capturedPixmap());
    peer.setGeometry(bounds);
    peer.showFullScreen();
    if (!QTest::qWaitForWindowExposed(&peer)) {
        std::fprintf(stderr, "the peer did not show\n");
        return 1;
    }
    timer.restart();
    for (int i = 0; i < moves; ++i)
        peer.repaint();
    const double peerRate = moves * 1000.0 / qMax<qint64>(1, timer.elapsed());

    std::printf("selection screen: %.1f paints/s\npixmap alone: %.1f paints/s\nratio: %.2f\n", screenRate,
                peerRate, screenRate / peerRate);
    benchRow("selection screen repaints during a drag vs the picture alone", screenRate, peerRate, "/s",
             Better::Higher);
    return 0;
}
