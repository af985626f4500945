// The program itself, started as real processes on the test's X display.
#include "SingleInstance.h"
#include "TestMain.h"
#include "XDisplayTools.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>

#include <memory>

#include <signal.h>
#include <unistd.h>

namespace {

// The user folders of one case: home, data, settings, cache and a private runtime folder.
class UserFolders
{
public:
    UserFolders()
    {
        for (const char *name : {"home", "data", "config", "cache", "run"})
            QDir().mkpath(m_dir.filePath(QLatin1String(name)));
        QFile::setPermissions(runtime(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    QString path(const char *name) const { return m_dir.filePath(QLatin1String(name)); }
    QString runtime() const { return path("run"); }
    QString dataFolder() const { return path("data") + QStringLiteral("/zarn"); }

    QProcessEnvironment environment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), path("home"));
        env.insert(QStringLiteral("XDG_DATA_HOME"), path("data"));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), path("config"));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), path("cache"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime());
        return env;
    }

private:
    QTemporaryDir m_dir;
};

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

// One run of the program; its log goes to standard error, which is collected.
class Zarn
{
public:
    Zarn(const UserFolders &folders, const QStringList &arguments,
         const QProcessEnvironment &environment = QProcessEnvironment(),
         const QString &program = QCoreApplication::applicationDirPath() + QStringLiteral("/Zarn"))
    {
        QProcessEnvironment env = folders.environment();
        for (const QString &name : environment.keys())
            env.insert(name, environment.value(name));
        process.setProcessEnvironment(env);
        process.setProcessChannelMode(QProcess::MergedChannels);
        if (!privateNetwork()) {
            process.start(program, arguments);
            return;
        }
        // The built-in servers are placeholders no test may reach: the program runs where only
        // loopback exists. unshare and sh exec it in turn, so the process id stays the program's.
        process.start(QStringLiteral("unshare"),
                      QStringList{QStringLiteral("--net"), QStringLiteral("sh"), QStringLiteral("-c"),
                                  QStringLiteral("ip link set lo up && exec \"$0\" \"$@\""), program} +
                          arguments);
    }
    // Whether programs can be started in a network namespace of their own (root, as in CI).
    static bool privateNetwork()
    {
        static const bool possible = [] {
            if (geteuid() != 0)
                return false;
            QProcess probe;
            probe.start(QStringLiteral("unshare"),
                        {QStringLiteral("--net"), QStringLiteral("ip"), QStringLiteral("link"),
                         QStringLiteral("set"), QStringLiteral("lo"), QStringLiteral("up")});
            return probe.waitForFinished(10000) && probe.exitStatus() == QProcess::NormalExit &&
                   probe.exitCode() == 0;
        }();
        return possible;
    }
    ~Zarn()
    {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(30000);
        }
    }

    // Waits until the output holds the text; false when the program ended or took too long.
    bool waitFor(const QString &text, int timeoutMs = 120000)
    {
        QElapsedTimer timer;
        timer.start();
        while (!collect().contains(text)) {
            if (process.state() == QProcess::NotRunning || timer.elapsed() > timeoutMs)
                return collect().contains(text);
            process.waitForReadyRead(200);
        }
        return true;
    }
    QString collect()
    {
        output += QString::fromUtf8(process.readAll());
        return output;
    }
    // Waits for the end; the exit code, -2 after a crash, -1 when it did not end.
    int finish(int timeoutMs = 120000)
    {
        QElapsedTimer timer;
        timer.start();
        while (process.state() != QProcess::NotRunning && timer.elapsed() < timeoutMs) {
            process.waitForFinished(200);
            collect();
        }
        if (process.state() != QProcess::NotRunning)
            return -1;
        collect();
        return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -2;
    }
    // The session's end (SIGTERM), then the exit code.
    int terminate()
    {
        // An ended process has no id: kill(0, ...) would end the test's own process group.
        const qint64 pid = process.processId();
        if (pid > 0)
            ::kill(pid_t(pid), SIGTERM);
        return finish();
    }
    // Whether the program shows a window on the display.
    bool showsWindow() const
    {
        return XDisplayTools::xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                       QStringLiteral("--pid"), QString::number(process.processId())});
    }

    QProcess process;
    QString output;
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
        QVERIFY(QFile::exists(QCoreApplication::applicationDirPath() + QStringLiteral("/Zarn")));
    }

    void infoLinesComeInOrderAndTheSessionEndIsClean()
    {
        UserFolders folders;
        Zarn zarn(folders, {});
        QVERIFY2(zarn.waitFor(lastLine), qPrintable(zarn.collect()));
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
        QVERIFY2(zarn.waitFor(QStringLiteral("Main window page loaded: true")), qPrintable(zarn.collect()));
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
        Zarn zarn(folders, {}, gl);
        QVERIFY2(zarn.waitFor(QStringLiteral("Main window page loaded: true")), qPrintable(zarn.collect()));
        QTRY_VERIFY_WITH_TIMEOUT(zarn.showsWindow(), 60000);
        const QString output = zarn.collect();
        QCOMPARE(output.count(QStringLiteral("the web views draw in software")), warnings);
        QCOMPARE(output.count(gpu ? QStringLiteral("Enable GPU") : QStringLiteral("Disable GPU")), 1);
        QCOMPARE(zarn.terminate(), 0);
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
        Zarn zarn(folders, {}, QProcessEnvironment(), program.program());
        QVERIFY2(zarn.waitFor(lastLine), qPrintable(zarn.collect()));
        QTRY_VERIFY_WITH_TIMEOUT(zarn.showsWindow(), 60000);
        QVERIFY2(zarn.waitFor(unavailable), qPrintable(zarn.collect()));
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
        Zarn zarn(folders, arguments);
        const QString urlHandler =
            folders.path("data") + QStringLiteral("/applications/kelvarin-url-zarn.desktop");
        const QString lockFile =
            SingleInstanceGuard::lockFilePathFor(folders.runtime(), QStringLiteral("Zarn"));
        if (packageMode) {
            // The package helper's window, and nothing of the normal start.
            QVERIFY2(zarn.waitFor(QStringLiteral("初始化所有的工厂")), qPrintable(zarn.collect()));
            QTRY_VERIFY(!XDisplayTools::xdotoolOutput({"search", "--name", "打包助手"}).trimmed().isEmpty());
            zarn.terminate();
            QVERIFY(!zarn.output.contains(QStringLiteral("Schema Url name")));
            QVERIFY(!zarn.output.contains(QStringLiteral("创建主窗体")));
            QVERIFY(!QFile::exists(urlHandler));
            QVERIFY(!QFile::exists(lockFile));
            return;
        }
        QVERIFY2(zarn.waitFor(lastLine), qPrintable(zarn.collect()));
        QVERIFY(zarn.output.contains(QStringLiteral("Schema Url name:Zarn")));
        QVERIFY(QFile::exists(urlHandler));
        QVERIFY(QFile::exists(lockFile));
        QCOMPARE(zarn.terminate(), 0);
    }

    void hiddenStartShowsNothingUntilAPlainStart()
    {
        UserFolders folders;
        Zarn first(folders, {QStringLiteral("-h")});
        QVERIFY2(first.waitFor(lastLine), qPrintable(first.collect()));
        QVERIFY2(!first.showsWindow(), "no window and no tip of a hidden start");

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

        Zarn second(folders, {});
        QCOMPARE(second.finish(), 1);
        QVERIFY(QFile::exists(marker));
        QVERIFY(!second.output.contains(QStringLiteral("创建主窗体")));
        QTRY_VERIFY_WITH_TIMEOUT(first.showsWindow(), 60000);
        QCOMPARE(first.terminate(), 0);
    }
};

KELVARIN_TEST_MAIN(TestStartupProcess)
#include "tst_app_startup_process_webengine_x11.moc"
