// The multi-log monitor: lines per second from a file appended flat out to the shown model,
// against grep -c -i error over the same lines, and the filter-index rebuild for 3000 messages.
// Prints the figures and their ratio.
//   bench_multi_log [lines]   (default: 100000)
#include "BenchRow.h"
#include "form/tester/MultiLogMonitorWidget.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    if (!dir.isValid())
        return 1;
    const int count = argc > 1 ? QByteArray(argv[1]).toInt() : 100000;
    const QString path = dir.filePath(QStringLiteral("log.txt"));
    QFile(path).open(QIODevice::WriteOnly);

    MultiLogMonitorWidget widget;
    widget.addLogFile(QStringLiteral("log"), path);
    QByteArray lines;
    lines.reserve(count * 110);
    for (int i = 0; i < count; ++i)
        lines
            .append(i % 7 ? "[INFO  2024-05-06T07:08:09.123 ] src/App/logic/FunctionImpl.cpp @ 321 line "
                          : "[ERROR 2024-05-06T07:08:09.123 ] src/App/logic/FunctionImpl.cpp @ 321 error ")
            .append(QByteArray::number(i))
            .append('\n');
    QFile file(path);
    file.open(QIODevice::Append);
    file.write(lines);
    file.close();

    const QString last = QStringLiteral(" %1").arg(count - 1);
    QElapsedTimer timer;
    timer.start();
    while (widget.allMessages().isEmpty() || !widget.allMessages().last().message.endsWith(last)) {
        QMetaObject::invokeMethod(&widget, "onLogFileChanged", Q_ARG(QString, path));
        while (widget.isReading())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    while (widget.refreshTimer()->isActive())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    const double followMs = timer.nsecsElapsed() / 1e6;

    QProcess grep;
    timer.restart();
    grep.start(QStringLiteral("grep"),
               {QStringLiteral("-c"), QStringLiteral("-i"), QStringLiteral("error"), path});
    grep.waitForFinished(-1);
    const double grepMs = timer.nsecsElapsed() / 1e6;

    std::printf("%d lines to the shown model: %.1f ms, %.0f lines/s (%d shown); grep -c -i error: %.1f ms, "
                "%.0f lines/s (%s matches); ours/grep time %.1f\n",
                count, followMs, count / (followMs / 1000), int(widget.shownMessages().size()), grepMs,
                count / (grepMs / 1000), grep.readAllStandardOutput().trimmed().constData(),
                followMs / grepMs);
    benchRow("log lines to the shown model vs grep -c -i error", count / (followMs / 1000),
             count / (grepMs / 1000), "/s", Better::Higher);

    std::vector<double> rebuilds;
    for (int r = 0; r < 21; ++r) {
        timer.restart();
        widget.rebuildFilterIndex();
        rebuilds.push_back(timer.nsecsElapsed() / 1e6);
    }
    std::sort(rebuilds.begin(), rebuilds.end());
    std::printf("filter-index rebuild over %d messages: median %.3f ms\n", int(widget.allMessages().size()),
                rebuilds[rebuilds.size() / 2]);
    benchRow("filter-index rebuild over the kept messages", rebuilds[rebuilds.size() / 2], 0, "ms",
             Better::Lower);
    return 0;
}
