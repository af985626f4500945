#include "TestMain.h"

#include "qui/Toast.h"
#include "systems/OsHelperWin.h"
#include "systems/linux/LinuxOsHelper.h"
#include "systems/xdg/DesktopEntry.h"
#include "systems/xdg/ShortcutManager.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QSysInfo>
#include <QTemporaryDir>

namespace {

QString readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

bool writeAll(const QString &path, const QByteArray &data)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(data) == data.size();
}

// desktop-file-validate's verdict: empty when the file is valid, else what it reported.
QString validate(const QString &path)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QStringLiteral("desktop-file-validate"), {path});
    if (!process.waitForFinished(10000))
        return QStringLiteral("desktop-file-validate did not finish");
    const QString output = QString::fromLocal8Bit(process.readAll()).trimmed();
    if (process.exitCode() != 0)
        return output.isEmpty() ? QStringLiteral("exit code %1").arg(process.exitCode()) : output;
    return output.contains(QLatin1String("error:")) ? output : QString();
}

bool haveValidator()
{
    return !QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate")).isEmpty();
}

} // namespace

class TestOsHelper : public QObject
{
    Q_OBJECT

    IOsHelper *os = nullptr;
    QTemporaryDir dataDirs;

private slots:
    void initTestCase()
    {
        os = OsHelperWin::getInstance();
        QVERIFY(dataDirs.isValid());
        // Only the test's own program entries count.
        qputenv("XDG_DATA_DIRS", dataDirs.path().toLocal8Bit());
    }

    void environmentVariables()
    {
        QVERIFY(!os->SetEnvVariable(QString(), QStringLiteral("x")));
        QVERIFY(os->SetEnvVariable(QStringLiteral("KELVARIN_TEST_VAR"), QStringLiteral("a b=c")));
        QCOMPARE(os->GetEnvVariable(QStringLiteral("KELVARIN_TEST_VAR")), QStringLiteral("a b=c"));
        QCOMPARE(qgetenv("KELVARIN_TEST_VAR"), QByteArray("a b=c"));

        // A name the system refuses fails and changes nothing.
        QVERIFY(!os->SetEnvVariable(QStringLiteral("BAD=NAME"), QStringLiteral("1")));
        QVERIFY(!qEnvironmentVariableIsSet("BAD"));

        QVERIFY(os->SetEnvVariable(QStringLiteral("KELVARIN_TEST_VAR"), QString()));
        QVERIFY(!qEnvironmentVariableIsSet("KELVARIN_TEST_VAR"));
        QCOMPARE(os->GetEnvVariable(QStringLiteral("KELVARIN_TEST_VAR")), QString());
        // Unsetting a variable that is not set succeeds too.
        QVERIFY(os->SetEnvVariable(QStringLiteral("KELVARIN_TEST_VAR"), QString()));
    }

    void autoStartEntry()
    {
        const QString path = ShortcutManager::startupLinkPath();
        QVERIFY(path.startsWith(KelvarinTest::homeDir()));
        QVERIFY(path.endsWith(QLatin1String("/autostart/Kelvarin.desktop")));
        QVERIFY(!os->isAutoStart());

        QSignalSpy tips(Toast::instance(), &Toast::tipRequested);
        QVERIFY(os->setAutoStart(true, true));
        QVERIFY(os->isAutoStart());
        QTRY_COMPARE(tips.count(), 1);
        QCOMPARE(tips.at(0).at(1).toString(), QStringLiteral("自启动设置成功"));
        if (haveValidator())
            QCOMPARE(validate(path), QString());
        const QMap<QString, QString> entry = DesktopEntry::readGroup(path);
        QCOMPARE(entry.value(QStringLiteral("Name")), QStringLiteral("Kelvarin"));
        const QString exec = entry.value(QStringLiteral("Exec"));
        QVERIFY2(exec.startsWith(QLatin1Char('"')), qPrintable(exec));
        QCOMPARE(DesktopEntry::splitExec(exec),
                 QStringList({QCoreApplication::applicationFilePath(), QStringLiteral("-h")}));

        // Enabling again replaces the entry.
        QVERIFY(os->setAutoStart(true, false));
        QCOMPARE(QDir(QFileInfo(path).absolutePath()).entryList(QDir::Files).size(), 1);

        QVERIFY(os->setAutoStart(false, true));
        QVERIFY(!QFile::exists(path));
        QVERIFY(!os->isAutoStart());
        QTRY_COMPARE(tips.count(), 2);
        QCOMPARE(tips.at(1).at(1).toString(), QStringLiteral("自启动取消成功"));
        // Nothing left to remove still counts as switched off.
        QVERIFY(os->setAutoStart(false, false));
        QVERIFY(!ShortcutManager::removeStartupLink());
    }

    void autoStartEntryCarriesAnyPath_data()
    {
        QTest::addColumn<QString>("target");
        QTest::newRow("plain") << "/opt/zarn/Zarn";
        QTest::newRow("blank") << "/opt/my apps/Zarn";
        QTest::newRow("shell characters") << "/tmp/a$b`c\"d\\e;f&g'h(i)*?#~<>|";
        QTest::newRow("percent") << "/opt/100%/Zarn %u";
        QTest::newRow("non-ascii") << QStringLiteral("/opt/程序/Zarn");
    }

    void autoStartEntryCarriesAnyPath()
    {
        QFETCH(QString, target);
        QVERIFY(ShortcutManager::createStartupLink(target, QStringLiteral("-h")));
        const QString path = ShortcutManager::startupLinkPath();
        if (haveValidator())
            QCOMPARE(validate(path), QString());
        const QStringList command =
            DesktopEntry::splitExec(DesktopEntry::readGroup(path).value(QStringLiteral("Exec")));
        QCOMPARE(command, QStringList({target, QStringLiteral("-h")}));
        QVERIFY(ShortcutManager::removeStartupLink());
    }

    void autoStartEntryRefusals()
    {
        QVERIFY(!ShortcutManager::createStartupLink(QString(), QStringLiteral("-h")));
        QVERIFY(
            !ShortcutManager::createStartupLink(QStringLiteral("/opt/a\nX-Evil=1"), QStringLiteral("-h")));
        QVERIFY(!ShortcutManager::hasStartupLink());
        // Without arguments the entry carries none.
        QVERIFY(ShortcutManager::createStartupLink(QStringLiteral("/opt/zarn/Zarn"), QString()));
        QCOMPARE(
            DesktopEntry::splitExec(
                DesktopEntry::readGroup(ShortcutManager::startupLinkPath()).value(QStringLiteral("Exec"))),
            QStringList({QStringLiteral("/opt/zarn/Zarn")}));
        QVERIFY(ShortcutManager::removeStartupLink());
    }

    void urlProtocolIsRegisteredOnce()
    {
        const QString mimeApps = DesktopEntry::mimeAppsPath();
        QVERIFY(writeAll(mimeApps,
                         "[Default Applications]\ntext/html=browser.desktop;\n\n[Added Associations]\n"
                         "image/png=viewer.desktop;\n"));

        QVERIFY(os->registerUrlProtocol(QStringLiteral("Zarn")));
        const QString file = LinuxOsHelper::urlHandlerPath(QStringLiteral("zarn"));
        QVERIFY(QFile::exists(file));
        if (haveValidator())
            QCOMPARE(validate(file), QString());
        const QMap<QString, QString> entry = DesktopEntry::readGroup(file);
        QCOMPARE(entry.value(QStringLiteral("MimeType")), QStringLiteral("x-scheme-handler/zarn;"));
        QCOMPARE(DesktopEntry::splitExec(entry.value(QStringLiteral("Exec"))),
                 QStringList({QCoreApplication::applicationFilePath(), QStringLiteral("%u")}));
        QCOMPARE(DesktopEntry::defaultHandler(QStringLiteral("x-scheme-handler/zarn")),
                 QFileInfo(file).fileName());
        // The user's other associations stay.
        QCOMPARE(DesktopEntry::defaultHandler(QStringLiteral("text/html")),
                 QStringLiteral("browser.desktop"));
        QVERIFY(readAll(mimeApps).contains(QLatin1String("[Added Associations]\nimage/png=viewer.desktop;")));

        // A second registration writes nothing: a marker added to both files survives.
        QFile handler(file);
        QVERIFY(handler.open(QIODevice::Append));
        handler.write("# marker\n");
        handler.close();
        QFile apps(mimeApps);
        QVERIFY(apps.open(QIODevice::Append));
        apps.write("# marker\n");
        apps.close();
        QVERIFY(os->registerUrlProtocol(QStringLiteral("Zarn")));
        QVERIFY(readAll(file).endsWith(QLatin1String("# marker\n")));
        QVERIFY(readAll(mimeApps).endsWith(QLatin1String("# marker\n")));
        QCOMPARE(readAll(mimeApps).count(QLatin1String("x-scheme-handler/zarn=")), 1);

        // Another default handler is taken back, in place.
        QVERIFY(DesktopEntry::setDefaultHandler(QStringLiteral("x-scheme-handler/zarn"),
                                                QStringLiteral("other.desktop")));
        QVERIFY(os->registerUrlProtocol(QStringLiteral("Zarn")));
        QCOMPARE(DesktopEntry::defaultHandler(QStringLiteral("x-scheme-handler/zarn")),
                 QFileInfo(file).fileName());
        QCOMPARE(readAll(mimeApps).count(QLatin1String("x-scheme-handler/zarn=")), 1);
    }

    void urlProtocolRefusesBadSchemes_data()
    {
        QTest::addColumn<QString>("scheme");
        QTest::newRow("empty") << "";
        QTest::newRow("path") << "../../evil";
        QTest::newRow("blank") << "my scheme";
        QTest::newRow("digit first") << "1abc";
        QTest::newRow("line break") << "abc\nExec=evil";
    }

    void urlProtocolRefusesBadSchemes()
    {
        QFETCH(QString, scheme);
        const QStringList before =
            QDir(QStandardPaths::writableLocation(QStandardPaths::ApplicationsLocation))
                .entryList(QDir::Files);
        QVERIFY(!os->registerUrlProtocol(scheme));
        QCOMPARE(QDir(QStandardPaths::writableLocation(QStandardPaths::ApplicationsLocation))
                     .entryList(QDir::Files),
                 before);
    }

    void installedSoftware()
    {
        const QString home = QStandardPaths::writableLocation(QStandardPaths::ApplicationsLocation);
        const QString system = dataDirs.path() + QStringLiteral("/applications");
        const QString icon = dataDirs.path() + QStringLiteral("/icons/hicolor/48x48/apps/editor.png");
        QVERIFY(writeAll(icon, "png"));
        const QString shell = QStandardPaths::findExecutable(QStringLiteral("sh"));
        QVERIFY(!shell.isEmpty());

        QVERIFY(writeAll(system + QStringLiteral("/editor.desktop"),
                         "[Desktop Entry]\nType=Application\nName=Editor\nName[de]=Bearbeiter\nIcon=editor\n"
                         "Exec=sh -c true %F\nPath=/opt/editor\n"));
        QVERIFY(writeAll(system + QStringLiteral("/tools/shell.desktop"),
                         "[Desktop Entry]\nType=Application\nName=Shell Tool\nExec=\"" + shell.toUtf8() +
                             "\" %u\n"));
        QVERIFY(writeAll(system + QStringLiteral("/hidden.desktop"),
                         "[Desktop Entry]\nType=Application\nName=Hidden\nNoDisplay=true\nExec=sh\n"));
        QVERIFY(writeAll(system + QStringLiteral("/sdk.desktop"),
                         "[Desktop Entry]\nType=Application\nName=Java Development Kit\nExec=sh\n"));
        QVERIFY(writeAll(system + QStringLiteral("/gone.desktop"),
                         "[Desktop Entry]\nType=Application\nName=Gone\nExec=/nonexistent/gone\n"));
        QVERIFY(writeAll(system + QStringLiteral("/link.desktop"),
                         "[Desktop Entry]\nType=Link\nName=Site\nURL=http://127.0.0.1/\n"));
        QVERIFY(writeAll(system + QStringLiteral("/broken.desktop"), "\xff\xfe garbage without group\n"));
        // The user's own entry hides the system one of the same id.
        QVERIFY(writeAll(system + QStringLiteral("/mine.desktop"),
                         "[Desktop Entry]\nType=Application\nName=System Copy\nExec=sh\n"));
        QVERIFY(writeAll(home + QStringLiteral("/mine.desktop"),
                         "[Desktop Entry]\nType=Application\nName=My Copy\nExec=sh\n"));

        QMap<QString, InstalledSoftware> byName;
        const QVector<InstalledSoftware> programs = os->getInstalledSoftware();
        for (const InstalledSoftware &program : programs)
            byName.insert(program.displayName, program);
        QCOMPARE(byName.keys(), QStringList({"Editor", "My Copy", "Shell Tool"}));
        QCOMPARE(byName.value("Editor").displayIcon, icon);
        QCOMPARE(byName.value("Editor").installLocation, QStringLiteral("/opt/editor"));
        QCOMPARE(byName.value("Shell Tool").displayIcon, shell);
        QCOMPARE(byName.value("Shell Tool").installLocation, QFileInfo(shell).absolutePath());
    }

    void processes()
    {
        const QString self = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
        QVERIFY(os->isProcessRunning(self));
        QVERIFY(!os->isProcessRunning(QStringLiteral("no-such-process-kelvarin")));
        // The process table itself (replaced executables, other users' processes) is
        // covered with the AppHelper process tests.
    }

    void googleRootCertificates()
    {
        const QString var = QStringLiteral("GRPC_DEFAULT_SSL_ROOTS_FILE_PATH");
        os->SetEnvVariable(var, QString());
        QVERIFY(!os->CheckGoogleAsrEnv());
        os->SetEnvVariable(var, QStringLiteral("/nonexistent/roots.pem"));
        QVERIFY(!os->CheckGoogleAsrEnv());
#ifdef KELVARIN_ROOTS_PEM
        QTemporaryDir dir;
        QFile bundle(QStringLiteral(KELVARIN_ROOTS_PEM));
        QVERIFY(bundle.open(QIODevice::ReadOnly));
        QByteArray data = bundle.readAll();
        const QString copy = dir.path() + QStringLiteral("/roots.pem");
        QVERIFY(writeAll(copy, data));
        os->SetEnvVariable(var, copy);
        QVERIFY(os->CheckGoogleAsrEnv());
        data[data.size() / 2] = char(data[data.size() / 2] ^ 1);
        QVERIFY(writeAll(copy, data));
        QVERIFY(!os->CheckGoogleAsrEnv());
        // An unreadable bundle fails too (root reads it anyway).
        QFile::setPermissions(copy, QFileDevice::Permissions());
        if (!QFile(copy).open(QIODevice::ReadOnly))
            QVERIFY(!os->CheckGoogleAsrEnv());
#else
        QSKIP("no root-certificate bundle configured");
#endif
    }

    void platformAnswers()
    {
        const QString arch = QSysInfo::currentCpuArchitecture();
        QCOMPARE(os->is64BitSystem(), arch == QLatin1String("x86_64") || arch == QLatin1String("arm64"));
        QVERIFY(!os->registryKeyHasValues(QStringLiteral("HKEY_CURRENT_USER\\Software")));
    }
};

KELVARIN_TEST_MAIN(TestOsHelper)
#include "tst_app_os_helper.moc"
