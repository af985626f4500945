// "sdk/reboot" asked by a page of the program itself, started as a real process on the test's X
// display: the program ends, starts again once, and the new instance holds the single-instance
// guard.
#include "ProgramRun.h"
#include "TestMain.h"
#include "XDisplayTools.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <signal.h>

using namespace KelvarinTest;

namespace {

// The program's start page, in place of the common pages: a press anywhere asks for the restart.
const QByteArray rebootPage = R"(<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>Zarn</title></head>
<body style="margin:0;height:100vh">
<script>
document.addEventListener('mousedown', function () {
  CallBridge.cefQuery({ request: 'sdk/reboot',
    onSuccess: function (response) { document.title = response; }, onFailure: function () {} });
});
</script>
</body></html>
)";

const QString pageLoaded = QStringLiteral("Main window page loaded: true");

// Presses the middle of the largest visible window of the process.
bool pressWindowOf(qint64 pid)
{
    const QStringList windows =
        XDisplayTools::xdotoolOutput({QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                      QStringLiteral("--pid"), QString::number(pid)})
            .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QString target;
    int width = 0;
    int height = 0;
    for (const QString &window : windows) {
        int w = 0;
        int h = 0;
        const QString shell = XDisplayTools::xdotoolOutput(
            {QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), window});
        for (const QString &line : shell.split(QLatin1Char('\n'))) {
            if (line.startsWith(QLatin1String("WIDTH=")))
                w = line.mid(6).toInt();
            else if (line.startsWith(QLatin1String("HEIGHT=")))
                h = line.mid(7).toInt();
        }
        if (w * h > width * height) {
            target = window;
            width = w;
            height = h;
        }
    }
    if (target.isEmpty())
        return false;
    return XDisplayTools::xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), target,
                                   QString::number(width / 2), QString::number(height / 2),
                                   QStringLiteral("click"), QStringLiteral("1")});
}

} // namespace

class TestSdkReboot : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        if (!XDisplayTools::available())
            QSKIP("No X display with xdotool");
        QVERIFY(QFile::exists(ProgramRun::zarnPath()));
    }

    void rebootLeavesExactlyOneInstance()
    {
        UserFolders folders;
        const QString pages = folders.dataFolder() + QStringLiteral("/assets/html/common");
        QVERIFY(QDir().mkpath(pages));
        QFile page(pages + QStringLiteral("/index.html"));
        QVERIFY(page.open(QIODevice::WriteOnly));
        page.write(rebootPage);
        page.close();
        // A restarted instance is no child of the test: it is ended however the case ends.
        const auto leftOver = qScopeGuard([&folders] {
            for (const qint64 pid : runningInstances(ProgramRun::zarnPath(), folders.runtime()))
                ::kill(pid_t(pid), SIGKILL);
        });
        QTemporaryDir logs;
        const QString log = logs.filePath(QStringLiteral("zarn.log"));

        ProgramRun first(folders, {}, QProcessEnvironment(), ProgramRun::zarnPath(), log);
        QVERIFY2(first.waitFor(pageLoaded), qPrintable(first.collect().right(4000)));
        QTRY_VERIFY_WITH_TIMEOUT(first.showsWindow(), 60000);
        // A press that reaches the view before it takes input is lost: press again until the
        // program has begun its restart.
        bool asked = false;
        for (int press = 0; press < 5 && !asked; ++press) {
            QVERIFY(pressWindowOf(first.pid()));
            asked = first.waitFor(QStringLiteral("restart: quitting, then starting again"), 20000);
        }
        QVERIFY2(asked, qPrintable(first.collect().right(4000)));

        // The old instance ends cleanly and starts the new one after its teardown.
        const int exitCode = first.finish();
        QVERIFY2(exitCode == 0, qPrintable(QString::number(exitCode) + QLatin1Char('\n') + first.collect().right(4000)));
        QVERIFY2(first.waitFor(QStringLiteral("restart: program started again: true")),
                 qPrintable(first.collect().right(4000)));
        QVERIFY2(first.waitFor(pageLoaded, 120000, 2), qPrintable(first.collect().right(4000)));
        const QList<qint64> instances = runningInstances(ProgramRun::zarnPath(), folders.runtime());
        QCOMPARE(instances.size(), 1);
        const qint64 second = instances.first();
        QVERIFY(second != first.pid());

        // The new instance holds the guard: a further start ends at once.
        ProgramRun third(folders, {});
        QCOMPARE(third.finish(), 1);
        QVERIFY(!third.output.contains(QStringLiteral("创建主窗体")));
        QCOMPARE(runningInstances(ProgramRun::zarnPath(), folders.runtime()), QList<qint64>{second});

        // The session's end ends the new instance too.
        QVERIFY(::kill(pid_t(second), SIGTERM) == 0);
        QTRY_VERIFY_WITH_TIMEOUT(processEnded(second), 120000);
        QTRY_COMPARE_WITH_TIMEOUT(first.collect().count(QStringLiteral("程序退出 0")), 2, 60000);
    }
};

KELVARIN_TEST_MAIN(TestSdkReboot)
#include "tst_app_sdk_reboot_webengine_x11.moc"
