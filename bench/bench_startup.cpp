// Start-up of the program against a minimal QWebEngineView program loading the same page: the
// time from process start to the window shown and to the page loaded, and the resident memory
// then (the program and its browser processes). Prints the figures and their ratios (program /
// minimal). Needs an X display (WebEngine); as root set QTWEBENGINE_DISABLE_SANDBOX=1.
// Usage: bench_startup [runs]   (default: 3)
//        bench_startup --minimal <page file>   (the minimal program, started by the bench)
#include "BenchRow.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>
#include <QUrl>
#include <QWebEngineView>

#include <algorithm>
#include <cstdio>
#include <vector>

#include <signal.h>

namespace {

struct Figures
{
    qint64 shownMs = -1;
    qint64 loadedMs = -1;
    qint64 memoryKb = 0;
};

// Resident memory of the process and all its descendants, in KiB.
qint64 residentKb(qint64 root)
{
    QMap<qint64, qint64> parents;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
    for (const QString &entry : entries) {
        bool numeric = false;
        const qint64 pid = entry.toLongLong(&numeric);
        if (!numeric)
            continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray text = stat.readAll();
        const int close = text.lastIndexOf(')');
        const QList<QByteArray> fields = text.mid(close + 2).split(' ');
        if (fields.size() > 1)
            parents.insert(pid, fields.at(1).toLongLong());
    }
    qint64 total = 0;
    for (auto it = parents.constBegin(); it != parents.constEnd(); ++it) {
        qint64 pid = it.key();
        bool below = pid == root;
        for (int depth = 0; !below && pid > 1 && depth < 64; ++depth) {
            pid = parents.value(pid, 0);
            below = pid == root;
        }
        if (!below)
            continue;
        QFile status(QStringLiteral("/proc/%1/status").arg(it.key()));
        if (!status.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray &line : status.readAll().split('\n')) {
            if (line.startsWith("VmRSS:"))
                total += line.mid(6).trimmed().split(' ').first().toLongLong();
        }
    }
    return total;
}

// Runs the program until both lines were printed (or 120 s passed), then ends it.
Figures measure(const QString &program, const QStringList &arguments, const QProcessEnvironment &env,
                const QByteArray &shownLine, const QByteArray &loadedLine)
{
    Figures figures;
    QProcess process;
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::MergedChannels);
    QElapsedTimer clock;
    clock.start();
    process.start(program, arguments);
    QByteArray output;
    while (clock.elapsed() < 120000 && process.state() != QProcess::NotRunning) {
        process.waitForReadyRead(20);
        output += process.readAll();
        if (figures.shownMs < 0 && output.contains(shownLine))
            figures.shownMs = clock.elapsed();
        if (figures.loadedMs < 0 && output.contains(loadedLine)) {
            figures.loadedMs = clock.elapsed();
            break;
        }
    }
    if (figures.loadedMs >= 0)
        figures.memoryKb = residentKb(process.processId());
    // A process that already ended has no id: kill(0, ...) would end this bench's process group.
    if (process.state() != QProcess::NotRunning && process.processId() > 0)
        ::kill(pid_t(process.processId()), SIGTERM);
    if (!process.waitForFinished(30000)) {
        process.kill();
        process.waitForFinished(10000);
    }
    return figures;
}

qint64 median(std::vector<qint64> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? -1 : values.at(values.size() / 2);
}

int runMinimal(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QWebEngineView view;
    QObject::connect(&view, &QWebEngineView::loadFinished, [](bool ok) {
        std::printf("minimal loaded %s\n", ok ? "true" : "false");
        std::fflush(stdout);
    });
    view.resize(1000, 680);
    QUrl page = QUrl::fromLocalFile(QString::fromLocal8Bit(argv[2]));
    page.setFragment(QStringLiteral("/LoadingDevice"));
    view.setUrl(page);
    view.show();
    std::printf("minimal shown\n");
    std::fflush(stdout);
    return app.exec();
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc == 3 && qstrcmp(argv[1], "--minimal") == 0)
        return runMinimal(argc, argv);

    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? qMax(1, QString::fromLocal8Bit(argv[1]).toInt()) : 3;
    const QString binDir = QCoreApplication::applicationDirPath();
    const QString zarn = QFile::exists(binDir + QStringLiteral("/Zarn"))
                             ? binDir + QStringLiteral("/Zarn")
                             : binDir + QStringLiteral("/../bin/Zarn");

    std::vector<qint64> programShown, programLoaded, programMemory, minimalShown, minimalLoaded,
        minimalMemory;
    for (int run = 0; run < runs; ++run) {
        QTemporaryDir home;
        for (const char *name : {"data", "config", "cache", "run"})
            QDir().mkpath(home.filePath(QLatin1String(name)));
        QFile::setPermissions(home.filePath(QStringLiteral("run")),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), home.path());
        env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), home.filePath(QStringLiteral("cache")));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.filePath(QStringLiteral("run")));

        const Figures program = measure(zarn, {}, env, "Main window shown", "Main window page loaded: true");
        const QString page = home.filePath(QStringLiteral("data/zarn/assets/html/common/index.html"));
        if (program.loadedMs < 0 || !QFile::exists(page)) {
            std::fprintf(stderr, "the program did not load its page in run %d\n", run + 1);
            return 1;
        }
        const Figures minimal =
            measure(QCoreApplication::applicationFilePath(), {QStringLiteral("--minimal"), page}, env,
                    "minimal shown", "minimal loaded true");
        if (minimal.loadedMs < 0) {
            std::fprintf(stderr, "the minimal program did not load the page in run %d\n", run + 1);
            return 1;
        }
        programShown.push_back(program.shownMs);
        programLoaded.push_back(program.loadedMs);
        programMemory.push_back(program.memoryKb);
        minimalShown.push_back(minimal.shownMs);
        minimalLoaded.push_back(minimal.loadedMs);
        minimalMemory.push_back(minimal.memoryKb);
    }

    const auto ratio = [](qint64 a, qint64 b) { return b > 0 ? double(a) / double(b) : 0.0; };
    const qint64 ps = median(programShown), pl = median(programLoaded), pm = median(programMemory);
    const qint64 ms = median(minimalShown), ml = median(minimalLoaded), mm = median(minimalMemory);
    std::printf("runs: %d (medians)\n", runs);
    std::printf("window shown:  program %lld ms, minimal %lld ms, ratio %.2f\n", ps, ms, ratio(ps, ms));
    std::printf("page loaded:   program %lld ms, minimal %lld ms, ratio %.2f\n", pl, ml, ratio(pl, ml));
    std::printf("resident then: program %lld KiB, minimal %lld KiB, ratio %.2f\n", pm, mm, ratio(pm, mm));
    benchRow("start-up to window shown vs minimal WebEngine program", ps, ms, "ms", Better::Lower);
    benchRow("start-up to page loaded vs minimal WebEngine program", pl, ml, "ms", Better::Lower);
    benchRow("resident memory then vs minimal WebEngine program", pm, mm, "KiB", Better::Lower);
    return 0;
}
