#include "LaunchRecorders.h"
#include "LogCapture.h"
#include "TestMain.h"
#include "config/Configurations.h"
#include "logic/businessLogic/OsFunctionImpl.h"

#include <QDir>
#include <QTemporaryDir>

#include <functional>

namespace {

using Operation = std::function<bool(OsFunctionImpl &)>;

} // namespace

Q_DECLARE_METATYPE(Operation)

class TestOsFunctionImpl : public QObject
{
    Q_OBJECT

    KelvarinTest::ProgramRecorder programs;
    QTemporaryDir dir;

private slots:
    void initTestCase()
    {
        QVERIFY(programs.isValid() && dir.isValid());
        for (const char *name : {"gnome-calculator", "gnome-system-monitor", "gnome-control-center",
                                 "gnome-software", "x-terminal-emulator", "mycalc"})
            QVERIFY(!programs.addProgram(QLatin1String(name)).isEmpty());
    }

    void init() { programs.clear(); }

    void tools_data()
    {
        QTest::addColumn<Operation>("operation");
        QTest::addColumn<QString>("program");
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("calculator") << Operation(&OsFunctionImpl::openCalculator) << "gnome-calculator"
                                    << QStringList();
        QTest::newRow("task manager")
            << Operation(&OsFunctionImpl::openTaskManager) << "gnome-system-monitor" << QStringList();
        QTest::newRow("control panel")
            << Operation(&OsFunctionImpl::openControlPanel) << "gnome-control-center" << QStringList();
        QTest::newRow("programs and features")
            << Operation(&OsFunctionImpl::openProgramsAndFeatures) << "gnome-software" << QStringList();
        QTest::newRow("command prompt")
            << Operation(&OsFunctionImpl::openCommandPrompt) << "x-terminal-emulator" << QStringList();
        QTest::newRow("mouse settings") << Operation(&OsFunctionImpl::openMouseSettings)
                                        << "gnome-control-center" << QStringList{"mouse"};
    }
    // Each tool starts by argument vector, with its Debian default.
    void tools()
    {
        QFETCH(Operation, operation);
        QFETCH(QString, program);
        QFETCH(QStringList, arguments);
        OsFunctionImpl os;
        QVERIFY(operation(os));
        QTRY_VERIFY_WITH_TIMEOUT(programs.hasRun(program), 15000);
        QCOMPARE(programs.arguments(program).mid(1), arguments);
    }

    // The setting replaces the default; its text is split like a command line, never by a shell.
    void toolFromSetting()
    {
        Configurations::get()->setValue(QStringLiteral("/Tools/Calculator"),
                                        QStringLiteral("mycalc --mode \"a b;c\" $(touch pwned)"));
        OsFunctionImpl os;
        QVERIFY(os.openCalculator());
        QTRY_VERIFY_WITH_TIMEOUT(programs.hasRun(QStringLiteral("mycalc")), 15000);
        QCOMPARE(programs.arguments(QStringLiteral("mycalc")).mid(1),
                 (QStringList{"--mode", "a b;c", "$(touch", "pwned)"}));
        QVERIFY(!programs.hasRun(QStringLiteral("gnome-calculator")));
        QVERIFY(!QFile::exists(QStringLiteral("pwned")));
        Configurations::get()->setValue(QStringLiteral("/Tools/Calculator"), QString());
        QCOMPARE(OsFunctionImpl::toolCommand(OsFunctionImpl::Calculator), QStringList{"gnome-calculator"});
    }

    void missingTool()
    {
        Configurations::get()->setValue(QStringLiteral("/Tools/TaskManager"), QStringLiteral("no-such-tool"));
        KelvarinTest::LogCapture log;
        OsFunctionImpl os;
        QVERIFY(!os.openTaskManager());
        QCOMPARE(log.linesAt(QsLogging::ErrorLevel, QStringLiteral("程序启动失败 ")).size(), 1);
        Configurations::get()->setValue(QStringLiteral("/Tools/TaskManager"), QString());
    }

    void thisPcIsTheHomeFolder()
    {
        KelvarinTest::UrlRecorder urls;
        QVERIFY(OsFunctionImpl().openThisPc());
        QCOMPARE(urls.urls, QList<QUrl>{QUrl::fromLocalFile(QDir::homePath())});
    }

    void lockScreen_data()
    {
        QTest::addColumn<int>("exitCode"); // -1: no loginctl
        QTest::addColumn<bool>("locked");
        QTest::newRow("locked") << 0 << true;
        QTest::newRow("refused") << 1 << false;
        QTest::newRow("missing") << -1 << false;
    }
    void lockScreen()
    {
        QFETCH(int, exitCode);
        QFETCH(bool, locked);
        const QString loginctl = programs.folder() + QStringLiteral("/bin/loginctl");
        QFile::remove(loginctl);
        if (exitCode >= 0)
            QVERIFY(!programs.addProgram(QStringLiteral("loginctl"), exitCode).isEmpty());
        programs.hideOtherPrograms();
        KelvarinTest::LogCapture log;
        const bool result = OsFunctionImpl().lockScreen();
        programs.restorePath();
        QCOMPARE(result, locked);
        if (exitCode >= 0)
            QCOMPARE(programs.arguments(QStringLiteral("loginctl")).mid(1), QStringList{"lock-session"});
        QCOMPARE(log.linesWith(QStringLiteral("LockWorkStation failed: 0x")).size(), locked ? 0 : 1);
        QFile::remove(loginctl);
    }

    void openLocation_data()
    {
        QTest::addColumn<QString>("name"); // below the test folder; empty: the empty path
        QTest::addColumn<int>("kind");     // 0 executable, 1 folder, 2 nothing
        QTest::newRow("executable") << "tool.exe" << 0;
        QTest::newRow("blanks, quotes and semicolon") << "my \"prog\" it's; rm -rf x" << 0;
        QTest::newRow("folder") << "some folder" << 1;
        QTest::newRow("empty") << "" << 2;
    }
    // An executable starts exactly that file; a folder opens with the handler; empty does nothing.
    void openLocation()
    {
        QFETCH(QString, name);
        QFETCH(int, kind);
        const QString path = name.isEmpty() ? QString() : dir.filePath(name);
        if (kind == 0)
            QVERIFY(programs.addProgramAt(path));
        if (kind == 1)
            QVERIFY(QDir().mkpath(path));
        KelvarinTest::UrlRecorder urls;
        QCOMPARE(OsFunctionImpl().openLocation(path), kind != 2);
        if (kind == 0) {
            QTRY_VERIFY_WITH_TIMEOUT(programs.hasRun(path), 15000);
            QCOMPARE(programs.arguments(path), QStringList{path});
        }
        QCOMPARE(urls.urls, kind == 1 ? QList<QUrl>{QUrl::fromLocalFile(path)} : QList<QUrl>());
    }

    void startProgram()
    {
        const QString path = dir.filePath(QStringLiteral("a b; \"c\".exe"));
        QVERIFY(programs.addProgramAt(path));
        QVERIFY(OsFunctionImpl().startProgram(path));
        QTRY_VERIFY_WITH_TIMEOUT(programs.hasRun(path), 15000);
        QCOMPARE(programs.arguments(path), QStringList{path});

        KelvarinTest::LogCapture log;
        QVERIFY(!OsFunctionImpl().startProgram(dir.filePath(QStringLiteral("missing.exe"))));
        QCOMPARE(log.linesAt(QsLogging::ErrorLevel, QStringLiteral("程序启动失败 ")).size(), 1);
    }

    void openUrl_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("opened"); // empty: nothing
        QTest::newRow("no scheme") << "example.test/page?q=1"
                                   << "http://example.test/page?q=1";
        QTest::newRow("https unchanged") << "https://example.test/a"
                                         << "https://example.test/a";
        QTest::newRow("http unchanged") << "http://example.test/"
                                        << "http://example.test/";
        QTest::newRow("empty") << ""
                               << "";
    }
    void openUrl()
    {
        QFETCH(QString, address);
        QFETCH(QString, opened);
        KelvarinTest::UrlRecorder urls;
        QCOMPARE(OsFunctionImpl().openUrl(address), !opened.isEmpty());
        QCOMPARE(urls.urls, opened.isEmpty() ? QList<QUrl>() : QList<QUrl>{QUrl(opened)});
    }
};

KELVARIN_TEST_MAIN(TestOsFunctionImpl)
#include "tst_app_osfunctionimpl.moc"
