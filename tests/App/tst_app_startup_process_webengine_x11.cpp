// The program itself, started as real processes on the test's X display.
#include "ProgramRun.h"
#include "SingleInstance.h"
#include "TestMain.h"
#include "XDisplayTools.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>

#include <memory>

#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace KelvarinTest;

namespace {

// The program in a folder of its own whose plug-in folder lacks one plug-in: the program file is
// copied (it finds its plug-ins next to its real path), everything else is linked.
class ProgramWithout
{
public:
    explicit ProgramWithout(const QString &plugin)
    {
        const QDir built(QCoreApplication::applicationDirPath());
        QDir own(m_dir.path());
        QVERIFY(QFile::copy(built.filePath(QStringLiteral("Zarn")), program()));
        for (const QString &name : built.entryList({QStringLiteral("*.so"), QStringLiteral("config")}))
            QVERIFY(QFile::link(built.filePath(name), own.filePath(name)));
        QVERIFY(own.mkdir(QStringLiteral("plugins")));
        const QDir plugins(built.filePath(QStringLiteral("plugins")));
        for (const QString &name : plugins.entryList({QStringLiteral("*.so")}, QDir::Files)) {
            if (name != plugin + QStringLiteral(".so"))
                QVERIFY(QFile::link(plugins.filePath(name), own.filePath(QStringLiteral("plugins/") + name)));
        }
    }
    QString program() const { return m_dir.filePath(QStringLiteral("Zarn")); }

private:
    QTemporaryDir m_dir;
};

const QString lastLine = QStringLiteral("开始初始化hid设备列表监控...");

} // namespace

class TestStartupProcess : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        if (!XDisplayTools::available())
            QSKIP("No X display with xdotool");
        QVERIFY(QFile::exists(ProgramRun::zarnPath()));
    }

    void infoLinesComeInOrderAndTheSessionEndIsClean()
    {
        UserFolders folders;
        ProgramRun zarn(folders, {});
        QVERIFY2(zarn.waitFor(lastLine), qPrintable(zarn.report()));
        QTRY_VERIFY_WITH_TIMEOUT(zarn.showsWindow(), 60000);
        const QStringList order = {
            QStringLiteral("初始化日志和App配置完成..."),
            QStringLiteral("Schema Url name:Zarn"),
            QStringLiteral("初始化Rest和Socket服务(未开启)"),
            QStringLiteral("Kelvarin 界面语言 - "),
            QStringLiteral("初始化内置浏览器设置完成..."),
            QStringLiteral("检测地域,初始化语言参数..."),
            QStringLiteral("开始初始化设备的本地配置..."),
            QStringLiteral("开始初始化事件处理..."),
            QStringLiteral("设置字体..."),
            QStringLiteral("创建主窗体..."),
            lastLine,
        };
        const QString output = zarn.collect();
        int previous = -1;
        for (const QString &line : order) {
            const int at = output.indexOf(line);
            QVERIFY2(at > previous, qPrintable(line));
            previous = at;
        }
        // The speed-test helper loaded both its plug-ins: no warning names either.
        const QStringList warnings = output.split(QLatin1Char('\n')).filter(QStringLiteral("WARN"));
        QVERIFY2(warnings.filter(QStringLiteral("Proxvel")).isEmpty(), qPrintable(warnings.join('\n')));
        QVERIFY2(warnings.filter(QStringLiteral("Velotr")).isEmpty(), qPrintable(warnings.join('\n')));
        // The page came from the local common pages.
        QVERIFY2(zarn.waitFor(QStringLiteral("Main window page loaded: true")), qPrintable(zarn.report()));
        QVERIFY(QFile::exists(folders.dataFolder() + QStringLiteral("/assets/html/common/index.html")));
        // The session's end leaves through the event loop; sanitizers would make the code non-zero.
        QCOMPARE(zarn.terminate(), 0);
        QVERIFY2(zarn.output.contains(QStringLiteral("程序退出 0")), qPrintable(zarn.output.right(4000)));
    }

    // With GPU on, GL is probed and its failure makes the views draw in software (one warning);
    // with GPU off (the default) the views draw in software from the start, with no GL probed.
    void startsWhereNoGlContextCanBeMade_data()
    {
        QTest::addColumn<bool>("gpu");
        QTest::addColumn<int>("warnings");
        QTest::newRow("GPU on") << true << 1;
        QTest::newRow("GPU off") << false << 0;
    }

    void startsWhereNoGlContextCanBeMade()
    {
        QFETCH(bool, gpu);
        QFETCH(int, warnings);
        // GLX loaded, but no context can be made: indirect rendering, which Xvfb refuses.
        UserFolders folders;
        if (gpu) {
            QSettings ini(folders.dataFolder() + QStringLiteral("/config/kelvarin.ini"),
                          QSettings::IniFormat);
            ini.setValue(QStringLiteral("Setting/EnableGpu"), true);
        }
        QProcessEnvironment gl;
        gl.insert(QStringLiteral("QT_XCB_GL_INTEGRATION"), QStringLiteral("xcb_glx"));
        gl.insert(QStringLiteral("QT_QUICK_BACKEND"), QString());
        gl.insert(QStringLiteral("LIBGL_ALWAYS_INDIRECT"), QStringLiteral("1"));
        gl.insert(QStringLiteral("QTWEBENGINE_CHROMIUM_FLAGS"), QString());
        ProgramRun zarn(folders, {}, gl);
        QVERIFY2(zarn.waitFor(QStringLiteral("Main window page loaded: true")), qPrintable(zarn.report()));
        QTRY_VERIFY_WITH_TIMEOUT(zarn.showsWindow(), 60000);
        const QString output = zarn.collect();
        QCOMPARE(output.count(QStringLiteral("the web views draw in software")), warnings);
        QCOMPARE(output.count(gpu ? QStringLiteral("Enable GPU") : QStringLiteral("Disable GPU")), 1);
        QCOMPARE(zarn.terminate(), 0);
    }

    // Without GPU (the default) the GL driver is never loaded; with GPU it is, as the program
    // starts.
    void loadsTheGlDriverOnlyWithGpu_data()
    {
        QTest::addColumn<bool>("gpu");
        QTest::newRow("GPU on") << true;
        QTest::newRow("GPU off") << false;
    }

    void loadsTheGlDriverOnlyWithGpu()
    {
        QFETCH(bool, gpu);
        UserFolders folders;
        if (gpu) {
            QSettings ini(folders.dataFolder() + QStringLiteral("/config/kelvarin.ini"),
                          QSettings::IniFormat);
            ini.setValue(QStringLiteral("Setting/EnableGpu"), true);
        }
        QProcessEnvironment environment;
        environment.insert(QStringLiteral("QT_QUICK_BACKEND"), QString());
        environment.insert(QStringLiteral("QTWEBENGINE_CHROMIUM_FLAGS"), QString());
        ProgramRun zarn(folders, {}, environment, ProgramRun::zarnPath(), QString(), true,
                        {QStringLiteral("QT_XCB_GL_INTEGRATION")});
        QVERIFY2(zarn.waitFor(QStringLiteral("Main window page loaded: true")), qPrintable(zarn.report()));
        QFile maps(QStringLiteral("/proc/%1/maps").arg(zarn.process.processId()));
        QVERIFY(maps.open(QIODevice::ReadOnly));
        QCOMPARE(maps.readAll().contains("_dri.so"), gpu);
        QCOMPARE(zarn.collect().count(gpu ? QStringLiteral("Enable GPU") : QStringLiteral("Disable GPU")), 1);
        // The program is killed at the end: with GPU the GL driver keeps allocations past the
        // program's end that the sanitized build's leak check would report.
    }

    // A missing optional plug-in is one warning; the program runs on without its features.
    void missingPluginIsOneWarning_data()
    {
        QTest::addColumn<QString>("plugin");
        QTest::addColumn<QString>("unavailable");
        QTest::newRow("Bluetooth LE") << "Blufin"
                                      << "Bluetooth LE not available";
        QTest::newRow("speed test") << "Velotr"
                                    << "server test not available";
    }

    void missingPluginIsOneWarning()
    {
        QFETCH(QString, plugin);
        QFETCH(QString, unavailable);
        ProgramWithout program(plugin);
        UserFolders folders;
        ProgramRun zarn(folders, {}, QProcessEnvironment(), program.program());
        QVERIFY2(zarn.waitFor(lastLine), qPrintable(zarn.report()));
        QTRY_VERIFY_WITH_TIMEOUT(zarn.showsWindow(), 60000);
        QVERIFY2(zarn.waitFor(unavailable), qPrintable(zarn.report()));
        QCOMPARE(zarn.terminate(), 0);
        const QStringList lines = zarn.output.split(QLatin1Char('\n'));
        const QStringList warnings = lines.filter(QStringLiteral("WARN")).filter(plugin);
        QVERIFY2(warnings.size() == 1, qPrintable(warnings.join(QLatin1Char('\n'))));
        QVERIFY2(warnings.first().contains(QStringLiteral("Plug-in not loaded")),
                 qPrintable(warnings.first()));
        QVERIFY2(!zarn.output.contains(QStringLiteral("Exception Happen")),
                 qPrintable(zarn.output.right(4000)));
        QVERIFY(lines.filter(QStringLiteral("FATAL")).isEmpty());
    }

    void packageModeOnlyWithAllThreeOptions_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("packageMode");
        QTest::newRow("vid, pid and model")
            << QStringList{"-vid", "1ea7", "-pid", "0001", "-model", "3"} << true;
        QTest::newRow("vid and pid") << QStringList{"-vid", "1ea7", "-pid", "0001"} << false;
        QTest::newRow("model only") << QStringList{"-model", "3"} << false;
    }

    void packageModeOnlyWithAllThreeOptions()
    {
        QFETCH(QStringList, arguments);
        QFETCH(bool, packageMode);
        UserFolders folders;
        ProgramRun zarn(folders, arguments);
        const QString urlHandler =
            folders.path("data") + QStringLiteral("/applications/kelvarin-url-zarn.desktop");
        const QString lockFile =
            SingleInstanceGuard::lockFilePathFor(folders.runtime(), QStringLiteral("Zarn"));
        if (packageMode) {
            // The package helper's window, and nothing of the normal start.
            QVERIFY2(zarn.waitFor(QStringLiteral("初始化所有的工厂")), qPrintable(zarn.report()));
            QTRY_VERIFY(!XDisplayTools::xdotoolOutput({"search", "--name", "打包助手"}).trimmed().isEmpty());
            // A pull holds the instance, so that no program starts beside it.
            QVERIFY(QFile::exists(lockFile));
            zarn.terminate();
            QVERIFY(!zarn.output.contains(QStringLiteral("Schema Url name")));
            QVERIFY(!zarn.output.contains(QStringLiteral("创建主窗体")));
            QVERIFY(!QFile::exists(urlHandler));
            return;
        }
        QVERIFY2(zarn.waitFor(lastLine), qPrintable(zarn.report()));
        QVERIFY(zarn.output.contains(QStringLiteral("Schema Url name:Zarn")));
        QVERIFY(QFile::exists(urlHandler));
        QVERIFY(QFile::exists(lockFile));
        QCOMPARE(zarn.terminate(), 0);
    }

    // What the program keeps is the user's alone, whatever the umask it starts with; a data folder
    // an older version left open to others is narrowed at the start.
    void dataFolderIsTheUsersAlone_data()
    {
        QTest::addColumn<bool>("older");
        QTest::newRow("fresh") << false;
        QTest::newRow("older folder") << true;
    }

    void dataFolderIsTheUsersAlone()
    {
        QFETCH(bool, older);
        UserFolders folders;
        const QString data = folders.dataFolder();
        if (older) {
            QVERIFY(QDir().mkpath(data + QStringLiteral("/logs")));
            QFile oldLog(data + QStringLiteral("/logs/log.txt"));
            QVERIFY(oldLog.open(QIODevice::WriteOnly));
            oldLog.write("an older run\n");
            oldLog.close();
            QVERIFY(::chmod(QFile::encodeName(data).constData(), 0755) == 0);
            QVERIFY(::chmod(QFile::encodeName(data + QStringLiteral("/logs")).constData(), 0755) == 0);
            QVERIFY(::chmod(QFile::encodeName(oldLog.fileName()).constData(), 0644) == 0);
        }
        const mode_t before = ::umask(022);
        ProgramRun zarn(folders, {});
        ::umask(before);
        QVERIFY2(zarn.waitFor(QStringLiteral("Main window page loaded: true")), qPrintable(zarn.report()));
        QCOMPARE(zarn.terminate(), 0);
        QCOMPARE(zarn.output.contains(QStringLiteral("Data folder narrowed to its user")), older);

        const auto mode = [](const QString &path) {
            struct stat info = {};
            return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_mode & 07777 : 07777;
        };
        QCOMPARE(mode(data), mode_t(0700));
        QStringList open;
        QDirIterator it(data, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            if (!it.fileInfo().isSymLink() && (mode(path) & 077) != 0)
                open << QStringLiteral("%1 %2").arg(mode(path), 4, 8, QLatin1Char('0')).arg(path);
        }
        QVERIFY2(open.isEmpty(), qPrintable(open.join(QLatin1Char('\n'))));
        const QStringList kept = {QStringLiteral("/logs/log.txt"), QStringLiteral("/db/record.db"),
                                  QStringLiteral("/config/kelvarin.ini")};
        for (const QString &file : kept)
            QVERIFY2(QFile::exists(data + file), qPrintable(file));

        // Another local user, with every folder above the data folder open to all, reads nothing.
        if (geteuid() != 0)
            return;
        const passwd *nobody = ::getpwnam("nobody");
        QVERIFY(nobody);
        for (QString above = QFileInfo(data).path();
             above.startsWith(QDir::tempPath()) && above != QDir::tempPath(); above = QFileInfo(above).path())
            QVERIFY(::chmod(QFile::encodeName(above).constData(), 0755) == 0);
        for (const QString &file : kept) {
            QProcess other;
            other.setWorkingDirectory(QStringLiteral("/"));
            other.start(QStringLiteral("setpriv"),
                        {QStringLiteral("--reuid=%1").arg(nobody->pw_uid),
                         QStringLiteral("--regid=%1").arg(nobody->pw_gid), QStringLiteral("--clear-groups"),
                         QStringLiteral("head"), QStringLiteral("-c"), QStringLiteral("1"), data + file});
            QVERIFY(other.waitForFinished(30000));
            QVERIFY2(other.exitCode() != 0 && other.readAllStandardOutput().isEmpty(), qPrintable(file));
            QVERIFY2(other.readAllStandardError().contains("Permission denied"), qPrintable(file));
        }
    }

    void hiddenStartShowsNothingUntilAPlainStart()
    {
        UserFolders folders;
        ProgramRun first(folders, {QStringLiteral("-h")});
        QVERIFY2(first.waitFor(lastLine), qPrintable(first.report()));
        // The test's display has no tray host: the window is left minimised, the way back, and
        // nothing else shows (no tip).
        QVERIFY(first.output.contains(QStringLiteral("the hidden start leaves the window minimised")));
        const QStringList shown =
            XDisplayTools::xdotoolOutput({QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                          QStringLiteral("--pid"), QString::number(first.pid())})
                .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        for (const QString &window : shown) {
            QProcess hints;
            hints.start(QStringLiteral("xprop"), {QStringLiteral("-id"), window, QStringLiteral("WM_HINTS")});
            QVERIFY(hints.waitForFinished(10000));
            QVERIFY2(QString::fromLocal8Bit(hints.readAllStandardOutput()).contains(QStringLiteral("Iconic")),
                     "only the minimised window of a hidden start");
        }

        // A cache clear that waits must not wipe the running instance's cache.
        const QString marker = folders.dataFolder() + QStringLiteral("/Cache/cef/marker");
        QVERIFY(QDir().mkpath(QFileInfo(marker).absolutePath()));
        QFile markerFile(marker);
        QVERIFY(markerFile.open(QIODevice::WriteOnly));
        markerFile.close();
        {
            QSettings ini(folders.dataFolder() + QStringLiteral("/config/kelvarin.ini"),
                          QSettings::IniFormat);
            ini.setValue(QStringLiteral("Setting/bCleanCache"), true);
        }

        ProgramRun second(folders, {});
        QCOMPARE(second.finish(), 1);
        QVERIFY(QFile::exists(marker));
        QVERIFY(!second.output.contains(QStringLiteral("创建主窗体")));
        QTRY_VERIFY_WITH_TIMEOUT(first.showsWindow(), 60000);
        QCOMPARE(first.terminate(), 0);
    }
};

KELVARIN_TEST_MAIN(TestStartupProcess)
#include "tst_app_startup_process_webengine_x11.moc"
