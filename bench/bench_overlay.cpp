// The presentation overlay's per-tick work on a 3840 x 2160 screen: one magnifier tick (a
// 600*400 lens at zoom 2 following the cursor) and one spotlight refill, each as a fraction of
// the 40 ms tick; the lens beside QImage::copy plus scaled of the same rectangle.
//   bench_overlay [ticks]   (default: 200)
#include "BenchRow.h"
#include "form/floating/FullScreenWidget.h"
#include "form/floating/Magnifier.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>

#include <cstdio>
#include <cstdlib>

namespace {

const QSize kScreen(3840, 2160);
const QSize kLens(600, 400);

QPoint cursorAt(int i)
{
    // Every tick a new position, so that no tick is skipped as "at rest".
    return QPoint(100 + (i * 37) % (kScreen.width() - 200), 100 + (i * 23) % (kScreen.height() - 200));
}

double msPer(qint64 ns, int count)
{
    return ns / 1e6 / count;
}

} // namespace

int main(int argc, char *argv[])
{
    // The offscreen platform reports every raise of the lens window; the figures stay readable.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &message) {
        if (!message.contains(QLatin1String("does not support raise")))
            std::fprintf(stderr, "%s\n", qPrintable(message));
    });
    QApplication app(argc, argv);
    const int ticks = argc > 1 ? qMax(1, atoi(argv[1])) : 200;

    QImage screen(kScreen, QImage::Format_RGB32);
    for (int y = 0; y < screen.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(screen.scanLine(y));
        for (int x = 0; x < screen.width(); ++x)
            line[x] = qRgb(x & 0xff, y & 0xff, (x ^ y) & 0xff);
    }

    Magnifier lens;
    lens.setMode(1);
    lens.setZoom(2.0);
    lens.setLensSize(kLens.width(), kLens.height());
    lens.setWindowSize(kLens.width(), kLens.height());
    lens.setScreen(QRect(QPoint(0, 0), kScreen), screen);
    lens.followCursor(cursorAt(-1));

    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < ticks; ++i)
        lens.followCursor(cursorAt(i));
    const double lensMs = msPer(timer.nsecsElapsed(), ticks);

    const QSize source = lens.sourceSize();
    qint64 checksum = 0;
    timer.restart();
    for (int i = 0; i < ticks; ++i) {
        const QPoint c = cursorAt(i);
        const QImage part = screen.copy(QRect(c - QPoint(source.width() / 2, source.height() / 2), source));
        checksum += part.scaledToWidth(kLens.width(), Qt::SmoothTransformation).width();
    }
    const double peerMs = msPer(timer.nsecsElapsed(), ticks);

    QImage layer(kScreen, QImage::Format_ARGB32_Premultiplied);
    timer.restart();
    for (int i = 0; i < ticks; ++i)
        FullScreenWidget::fillSpotlight(&layer, cursorAt(i), 200);
    const double spotMs = msPer(timer.nsecsElapsed(), ticks);

    std::printf("magnifier tick: %.3f ms (%.1f%% of the %d ms tick)\n", lensMs,
                100.0 * lensMs / FullScreenWidget::TickMs, FullScreenWidget::TickMs);
    std::printf("QImage::copy + scaled of the same rectangle: %.3f ms; ratio lens / peer %.2f (%lld)\n",
                peerMs, lensMs / peerMs, static_cast<long long>(checksum / ticks));
    std::printf("spotlight refill: %.3f ms (%.1f%% of the tick)\n", spotMs,
                100.0 * spotMs / FullScreenWidget::TickMs);
    benchRow("magnifier tick, 600*400 lens at zoom 2 on 3840x2160, share of the 40 ms tick",
             lensMs / FullScreenWidget::TickMs, 0, "", Better::Lower);
    benchRow("magnifier lens vs QImage::copy + scaled", lensMs, peerMs, "ms", Better::Lower);
    benchRow("spotlight refill on 3840x2160, share of the 40 ms tick", spotMs / FullScreenWidget::TickMs, 0,
             "", Better::Lower);
    return 0;
}
