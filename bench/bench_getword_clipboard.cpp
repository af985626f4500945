// Select-to-translate against a clipboard that another program owns with three large formats:
// the GUI thread's longest stall during one highlight, for a layer that never writes the
// clipboard (as the X11 layer) and for one that overwrites it during the read, beside what a
// byte snapshot and a byte comparison of that clipboard cost. Needs an X display.
//   bench_getword_clipboard [MiB per format] [highlights]   (default: 8 5)
#include "BenchRow.h"
#include "FakeWordCapture.h"
#include "device/DeviceContext.h"
#include "device/DeviceHardwareInfo.h"
#include "logic/businessLogic/ClipboardMonitor.h"
#include "logic/businessLogic/GetWordLib.h"
#include "logic/businessLogic/GetWordThread.h"
#include "logic/businessLogic/GetwordTranslateImpl.h"

#include <QApplication>
#include <QClipboard>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QMimeData>
#include <QProcess>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstring>

using KelvarinTest::FakeWordCapture;

namespace {

// The owner: this program started with "--own <MiB>"; keeps the clipboard until killed.
int own(int mib)
{
    auto *data = new QMimeData;
    data->setData(QStringLiteral("text/plain"), "the user's copy");
    for (int i = 0; i < 3; ++i)
        data->setData(QStringLiteral("application/x-kelvarin-large-%1").arg(i + 1),
                      QByteArray(mib * 1024 * 1024, char('a' + i)));
    QApplication::clipboard()->setMimeData(data);
    QTimer::singleShot(0, [] {
        std::puts("ready");
        std::fflush(stdout);
    });
    return QApplication::exec();
}

// Runs the event loop until done, with a 1 ms ticker; the longest gap between two turns in ms.
template <typename Done> double longestStall(Done done)
{
    QElapsedTimer clock;
    clock.start();
    qint64 last = clock.nsecsElapsed();
    qint64 longest = 0;
    QTimer ticker;
    ticker.setInterval(1);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        longest = std::max(longest, now - last);
        last = now;
    });
    ticker.start();
    QDeadlineTimer deadline(60000);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    longest = std::max(longest, clock.nsecsElapsed() - last);
    return double(longest) / 1e6;
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    if (argc > 2 && std::strcmp(argv[1], "--own") == 0)
        return own(QByteArray(argv[2]).toInt());
    if (QGuiApplication::platformName() != QLatin1String("xcb")) {
        std::puts("needs an X display: nothing measured");
        return 0;
    }
    const int mib = argc > 1 ? std::max(1, QByteArray(argv[1]).toInt()) : 8;
    const int highlights = argc > 2 ? std::max(1, QByteArray(argv[2]).toInt()) : 5;

    QProcess owner;
    owner.start(QCoreApplication::applicationFilePath(), {"--own", QString::number(mib)});
    QByteArray said;
    while (!said.contains("ready") && owner.waitForReadyRead(30000))
        said += owner.readAllStandardOutput();
    if (!said.contains("ready")) {
        std::puts("the clipboard owner did not start");
        return 1;
    }
    std::printf("another program owns the clipboard: text and 3 formats of %d MiB\n", mib);

    // What each highlight used to do on the GUI thread: a byte snapshot, then a byte comparison.
    QClipboard *clipboard = QGuiApplication::clipboard();
    QElapsedTimer timer;
    timer.start();
    const ClipboardBackupData backup = ClipboardMonitor::backupClipboard(clipboard);
    const double snapshotMs = double(timer.nsecsElapsed()) / 1e6;
    timer.restart();
    const bool modified = ClipboardMonitor::isClipboardModified(clipboard, backup);
    const double compareMs = double(timer.nsecsElapsed()) / 1e6;
    timer.restart();
    const QStringList names = clipboard->mimeData()->formats();
    const QString text = clipboard->text();
    const double namesMs = double(timer.nsecsElapsed()) / 1e6;
    std::printf("byte snapshot %.1f ms, byte comparison %.1f ms (modified %d), names and text %.1f ms "
                "(%d formats, %d chars)\n",
                snapshotMs, compareMs, int(modified), namesMs, int(names.size()), int(text.size()));
    benchRow("byte snapshot of the clipboard", snapshotMs, 0, "ms", Better::Lower);
    benchRow("byte comparison of the clipboard", compareMs, 0, "ms", Better::Lower);

    DeviceContext device;
    device.device = new DeviceHardwareInfo;
    GetwordTranslateImpl *controller = GetwordTranslateImpl::getInstance();
    for (const bool writes : {false, true}) {
        const std::shared_ptr<FakeWordCapture::State> layer = FakeWordCapture::install();
        layer->writesClipboard.store(writes);
        if (writes)
            layer->setClipboardDuringRead(QStringLiteral("word"));
        controller->start(&device);
        double worst = 0;
        double sum = 0;
        for (int i = 0; i < highlights; ++i) {
            const int reads = layer->count(QStringLiteral("GetHighlightText2"));
            // Takes the clipboard back for the other program between highlights.
            if (writes && i > 0) {
                owner.kill();
                owner.waitForFinished(5000);
                owner.start(QCoreApplication::applicationFilePath(), {"--own", QString::number(mib)});
                said.clear();
                while (!said.contains("ready") && owner.waitForReadyRead(30000))
                    said += owner.readAllStandardOutput();
                QDeadlineTimer settle(5000);
                while (clipboard->ownsClipboard() && !settle.hasExpired())
                    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            }
            layer->highlight(10, 10);
            const quint64 changes = ClipboardMonitor::changeCount();
            const double stall = longestStall([&] {
                return layer->count(QStringLiteral("GetHighlightText2")) > reads &&
                       !controller->isReading() &&
                       (!writes || ClipboardMonitor::changeCount() >= changes + 2);
            });
            worst = std::max(worst, stall);
            sum += stall;
        }
        controller->stop();
        controller->wordThread()->wait(5000);
        FreeGetWordLib();
        FakeWordCapture::uninstall();
        const char *what = writes
                               ? "highlight, layer writing the clipboard: longest GUI-thread stall"
                               : "highlight, layer not writing the clipboard (X11): longest GUI-thread stall";
        std::printf("%s: mean %.1f ms, worst %.1f ms over %d highlights\n", what, sum / highlights, worst,
                    highlights);
        benchRow(what, sum / highlights, 0, "ms", Better::Lower);
    }
    delete device.device;
    device.device = nullptr;
    owner.kill();
    owner.waitForFinished(5000);
    return 0;
}
