#include "FakeMainWindow.h"
#include "LogCapture.h"
#include "Startup.h"
#include "TestMain.h"
#include "TipSpy.h"

#include "CommandLine.h"
#include "RunEnv.h"
#include "config/Configurations.h"
#include "device/DeiveStatus.h"
#include "device/DeviceContext.h"
#include "logic/businessLogic/AsrEngine/IAsrEngine.h"
#include "logic/businessLogic/SpeakerFuncImpl.h"
#include "logic/businessLogic/workflow/OperationType.h"
#include "logic/businessLogic/workflow/recording/RecordImp.h"
#include "logic/client/QxDbClient.h"
#include "qui/QUIHelper.h"
#include "qui/Toast.h"
#include "systems/OsHelperWin.h"
#include "util/AppHelper.h"
#include "util/UpgradeHelper.h"

#include "WinRtBleDevice.h"

#include <QAction>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMetaType>
#include <QPointer>
#include <QTemporaryDir>
#include <QTimer>

#include <memory>
#include <stdexcept>

using KelvarinTest::FakeMainWindow;
using KelvarinTest::LogCapture;
using KelvarinTest::TipSpy;

namespace {

// A start-up whose outside steps are recorded instead of run.
struct RecordedParts
{
    bool packageWaits = false;
    bool updaterFails = false;
    // The program's own package check and updater hand-over instead of the recorded ones.
    bool realUpdater = false;
    int updaterStarts = 0;
    int updateChecks = 0;
    QList<int> scheduledDelays;
    int windowsMade = 0;
    int webViewReleases = 0;
    int hidScans = 0;
    int blueToothScans = 0;
    QPointer<FakeMainWindow> window;
    // Runs once the window exists, inside the event loop.
    std::function<void(FakeMainWindow *)> whileRunning;
    bool windowThrows = false;

    Startup::Parts parts()
    {
        Startup::Parts p;
        if (!realUpdater) {
            p.localUpdateWaits = [this] { return packageWaits; };
            p.startLocalUpdate = [this] {
                ++updaterStarts;
                return !updaterFails;
            };
        }
        p.checkUpdate = [this] { ++updateChecks; };
        p.schedule = [this](int delayMs, std::function<void()>) { scheduledDelays << delayMs; };
        p.createMainWindow = [this]() -> IMainWindow * {
            ++windowsMade;
            if (windowThrows)
                throw std::runtime_error("no window today");
            auto *made = new FakeMainWindow();
            made->setQuitStepTimeout(2000);
            window = made;
            return made;
        };
        p.releaseWebViews = [this] { ++webViewReleases; };
        p.autoSearch.deviceCurrent = [] { return false; };
        p.autoSearch.blueToothSupported = [] { return false; };
        p.autoSearch.scanHid = [this] { ++hidScans; };
        p.autoSearch.scanBlueTooth = [this] { ++blueToothScans; };
        p.exec = [this] {
            QTimer guard;
            guard.setSingleShot(true);
            QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(99); });
            guard.start(30000);
            QTimer::singleShot(0, [this] {
                if (whileRunning)
                    whileRunning(window);
            });
            return QCoreApplication::exec();
        };
        return p;
    }
};

void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// Indexes of the lines in the log, in order; -1 for a line that is missing.
QList<int> positions(const QStringList &log, const QStringList &wanted)
{
    QList<int> at;
    for (const QString &line : wanted) {
        int found = -1;
        for (int i = 0; i < log.size(); ++i) {
            if (log.at(i).contains(line)) {
                found = i;
                break;
            }
        }
        at << found;
    }
    return at;
}

} // namespace

class TestStartup : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        Configurations *c = Configurations::get();
        c->initialize();
        // No speed test plug-ins here.
        c->setValue(QStringLiteral("/Setting/NoNetworkModel"), true);
        c->setValue(QStringLiteral("/Setting/isFirstOpened"), false);
        c->load();
        hiddenStart = false;
    }

    void init()
    {
        Configurations *c = Configurations::get();
        c->setValue(QStringLiteral("/Setting/Language"), QString());
        c->load();
    }

    void uiLanguageChoice_data()
    {
        QTest::addColumn<int>("system");
        QTest::addColumn<QString>("codes");
        QTest::addColumn<QString>("chosen");
        QTest::newRow("Chinese, cht before en") << int(QLocale::Chinese) << "cht,en"
                                                << "cht";
        QTest::newRow("Chinese, zh before cht") << int(QLocale::Chinese) << "zh,cht,en"
                                                << "zh";
        QTest::newRow("Japanese without jp") << int(QLocale::Japanese) << "zh,en"
                                             << "en";
        QTest::newRow("Japanese with jp") << int(QLocale::Japanese) << "en,jp"
                                          << "jp";
        QTest::newRow("Korean") << int(QLocale::Korean) << "en,kor"
                                << "kor";
        QTest::newRow("Spanish by its own code") << int(QLocale::Spanish) << "en,spa"
                                                 << "spa";
        QTest::newRow("English, neither row nor en") << int(QLocale::English) << "fr,de"
                                                     << "fr";
        QTest::newRow("German found inside a longer code") << int(QLocale::German) << "fr,deu"
                                                           << "de";
        QTest::newRow("first part, empty parts kept") << int(QLocale::French) << ",fr"
                                                      << "";
    }

    void uiLanguageChoice()
    {
        QFETCH(int, system);
        QFETCH(QString, codes);
        QFETCH(QString, chosen);
        QCOMPARE(Startup::chooseUiLanguage(QLocale::Language(system), codes), chosen);
    }

    void metaTypesResolveByTheirNames_data()
    {
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<int>("type");
        Startup::registerMetaTypes();
        QTest::newRow("QVariantMap") << QByteArray("QVariantMap") << int(QMetaType::QVariantMap);
        QTest::newRow("HidDeiveStatus") << QByteArray("HidDeiveStatus") << qMetaTypeId<DeiveStatus>();
        QTest::newRow("Kelvarin_Action_Type")
            << QByteArray("Kelvarin_Action_Type") << qMetaTypeId<KelvarinActionType>();
        QTest::newRow("Operation_Type") << QByteArray("Operation_Type") << qMetaTypeId<OperationType>();
        QTest::newRow("OperationType") << QByteArray("OperationType") << qMetaTypeId<OperationType>();
        QTest::newRow("Kelvarin_Function_Flags")
            << QByteArray("Kelvarin_Function_Flags") << qMetaTypeId<KelvarinFunctionFlags>();
        QTest::newRow("NotifyType") << QByteArray("NotifyType") << qMetaTypeId<NotifyType>();
        QTest::newRow("AsrEngineState")
            << QByteArray("AsrEngineState") << qMetaTypeId<IAsrEngine::AsrEngineState>();
        QTest::newRow("IAsrEngine::AsrEngineState")
            << QByteArray("IAsrEngine::AsrEngineState") << qMetaTypeId<IAsrEngine::AsrEngineState>();
        QTest::newRow("WinRtBleDevice") << QByteArray("WinRtBleDevice") << qMetaTypeId<WinRtBleDevice>();
        QTest::newRow("DeviceContext*") << QByteArray("DeviceContext*") << qMetaTypeId<DeviceContext *>();
        QTest::newRow("QVector<WinRtBleDevice>")
            << QByteArray("QVector<WinRtBleDevice>") << qMetaTypeId<QVector<WinRtBleDevice>>();
        QTest::newRow("StatusCodeType") << QByteArray("StatusCodeType") << qMetaTypeId<StatusCodeType>();
        QTest::newRow("AsrResult") << QByteArray("AsrResult") << qMetaTypeId<AsrResult>();
    }

    void metaTypesResolveByTheirNames()
    {
        QFETCH(QByteArray, name);
        QFETCH(int, type);
        QCOMPARE(QMetaType::type(name.constData()), type);
    }

    void bleDevicesConvertToAnIterable()
    {
        Startup::registerMetaTypes();
        const QVariant devices = QVariant::fromValue(QVector<WinRtBleDevice>(2));
        QVERIFY(devices.canConvert<QVariantList>());
        QCOMPARE(devices.value<QVariantList>().size(), 2);
    }

    void autoSearchEndsAfterEightScansWithoutDevice()
    {
        LogCapture log;
        int hid = 0;
        int blueTooth = 0;
        Startup::AutoSearchHooks hooks;
        hooks.deviceCurrent = [] { return false; };
        hooks.blueToothSupported = [] { return true; };
        hooks.scanHid = [&hid] { ++hid; };
        hooks.scanBlueTooth = [&blueTooth] { ++blueTooth; };
        QPointer<QTimer> timer = Startup::startDeviceAutoSearch(hooks);
        QCOMPARE(timer->interval(), 2000);
        QVERIFY(!timer->isSingleShot());
        QVERIFY(timer->isActive());
        QVERIFY(!timer->parent());
        int counter = 0;
        for (int timeout = 1; timeout <= 8; ++timeout) {
            Startup::autoSearchStep(timer, Startup::autoSearchLimit, counter, hooks);
            QVERIFY(timer->isActive());
        }
        QCOMPARE(hid, 8);
        QCOMPARE(blueTooth, 8);
        QVERIFY(log.linesWith(QStringLiteral("设备自动搜索结束")).isEmpty());
        Startup::autoSearchStep(timer, Startup::autoSearchLimit, counter, hooks);
        QCOMPARE(hid, 8);
        QVERIFY(!timer->isActive());
        const QStringList end = log.linesWith(QStringLiteral("设备自动搜索结束,重试次数:"));
        QCOMPARE(end.size(), 1);
        QVERIFY2(end.first().trimmed().endsWith(QLatin1String("8")), qPrintable(end.first()));
        QTRY_VERIFY(timer.isNull());
    }

    void autoSearchStopsSilentlyWithADevice()
    {
        LogCapture log;
        int scans = 0;
        Startup::AutoSearchHooks hooks;
        hooks.deviceCurrent = [] { return true; };
        hooks.blueToothSupported = [] { return false; };
        hooks.scanHid = [&scans] { ++scans; };
        hooks.scanBlueTooth = [&scans] { ++scans; };
        QPointer<QTimer> timer = Startup::startDeviceAutoSearch(hooks);
        int counter = 0;
        Startup::autoSearchStep(timer, Startup::autoSearchLimit, counter, hooks);
        QCOMPARE(scans, 0);
        QVERIFY(!timer->isActive());
        QVERIFY(log.linesWith(QStringLiteral("设备自动搜索")).isEmpty());
        QTRY_VERIFY(timer.isNull());
    }

    void waitingPackageStartsTheUpdaterBeforeAnyWindow()
    {
        LogCapture log;
        RecordedParts recorded;
        recorded.packageWaits = true;
        QCOMPARE(Startup::run(recorded.parts()), 0);
        QCOMPARE(recorded.updaterStarts, 1);
        QCOMPARE(recorded.windowsMade, 0);
        QVERIFY2(!recorded.scheduledDelays.contains(Startup::updateCheckDelayMs), "no update check");
        QCOMPARE(recorded.updateChecks, 0);
        QCOMPARE(log.linesWith(QStringLiteral("启动 Revamo 进行本地更新 ...")).size(), 1);
        QVERIFY(log.linesWith(QStringLiteral("初始化内置浏览器设置完成...")).isEmpty());
        QVERIFY(log.linesWith(QStringLiteral("Kelvarin 界面语言")).isEmpty());
    }

    // An updater that does not start ends no start: the program comes up and says so.
    void failedUpdaterStartStartsTheProgram()
    {
        RecordedParts recorded;
        recorded.packageWaits = true;
        recorded.updaterFails = true;
        TipSpy tips;
        bool ran = false;
        QStringList shown;
        recorded.whileRunning = [&](FakeMainWindow *window) {
            ran = true;
            shown = tips.texts();
            window->quitAction->trigger();
        };
        QCOMPARE(Startup::run(recorded.parts()), 0);
        QCOMPARE(recorded.updaterStarts, 1);
        QCOMPARE(recorded.windowsMade, 1);
        QVERIFY(ran);
        QVERIFY(recorded.scheduledDelays.contains(Startup::updateCheckDelayMs));
        QCOMPARE(shown, QStringList{QStringLiteral("1|更新未能安装：更新程序无法启动|5000")});
    }

    void recordedPackageWithoutUsableUpdaterIsTriedOnce_data()
    {
        QTest::addColumn<bool>("fileExists");
        QTest::newRow("missing updater") << false;
        QTest::newRow("updater not executable") << true;
    }

    // The real package check and hand-over: two starts, two windows, one try of the updater.
    void recordedPackageWithoutUsableUpdaterIsTriedOnce()
    {
        QFETCH(bool, fileExists);
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        const QString updater = folder.filePath(QStringLiteral("Revamo"));
        if (fileExists) {
            writeFile(updater, "#!/bin/sh\nexit 0\n");
            QVERIFY(QFile::setPermissions(updater, QFile::ReadOwner | QFile::WriteOwner));
        }
        const QByteArray bytes("package-bytes");
        const QString package = AppHelper::GetAppDataPath() + QStringLiteral("/Cache/pkg.zip");
        writeFile(package, bytes);
        const QString record = UpgradeHelper::upgradePackageRecordPath();
        writeFile(
            record,
            QJsonDocument(
                QJsonObject{{"version", "3.0.0"},
                            {"package_file", package},
                            {"md5", QString::fromLatin1(
                                        QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex())}})
                .toJson());
        QVERIFY(UpgradeHelper::checkLocalUpgradePackage());

        UpgradeHelper::setUpdaterPath(updater);
        LogCapture log;
        TipSpy tips;
        int windows = 0;
        for (int run = 0; run < 2; ++run) {
            RecordedParts recorded;
            recorded.realUpdater = true;
            recorded.whileRunning = [](FakeMainWindow *window) { window->quitAction->trigger(); };
            QCOMPARE(Startup::run(recorded.parts()), 0);
            windows += recorded.windowsMade;
        }
        UpgradeHelper::setUpdaterPath(QString());
        QFile::remove(record);
        QCOMPARE(windows, 2);
        QCOMPARE(log.linesWith(QStringLiteral("Failed to start the updater")).size(), 1);
        QCOMPARE(tips.messages(), QStringList{QStringLiteral("更新未能安装：更新程序无法启动")});
    }

    void pendingCacheClearRunsOnceAfterTheGuard()
    {
        Configurations *c = Configurations::get();
        const QString marker = AppHelper::GetAppDataPath() + QStringLiteral("/Cache/cef/marker");
        writeFile(marker, "cached");
        c->setValue(QStringLiteral("/Setting/bCleanCache"), true);
        c->load();
        LogCapture log;
        RecordedParts recorded;
        recorded.packageWaits = true;
        QCOMPARE(Startup::run(recorded.parts()), 0);
        QVERIFY(!QFile::exists(marker));
        QCOMPARE(log.linesWith(QStringLiteral("Clear Cache ok!")).size(), 1);
        QVERIFY(!c->appConfig.bCleanCache);
        c->load();
        QVERIFY(!c->appConfig.bCleanCache);
    }

    void normalStartRunsInOrderAndQuitsFromTheTray()
    {
        writeFile(AppHelper::GetAppDataPath() + QStringLiteral("/config/language/app_languages.json"),
                  R"([{"languageCode":"zh"},{"languageCode":"en"}])");
        LogCapture log(QsLogging::InfoLevel);
        RecordedParts recorded;
        recorded.whileRunning = [](FakeMainWindow *window) {
            QVERIFY(window);
            QVERIFY(window->isVisible());
            window->quitAction->trigger();
        };
        QCOMPARE(Startup::run(recorded.parts()), 0);
        QCOMPARE(recorded.windowsMade, 1);
        QVERIFY2(recorded.window.isNull(), "the window is gone after the run");
        QCOMPARE(recorded.webViewReleases, 1);
        QCOMPARE(recorded.updaterStarts, 0);
        QVERIFY(recorded.scheduledDelays.contains(Startup::updateCheckDelayMs));
        QVERIFY(recorded.scheduledDelays.contains(Startup::scanDelayMs));

        const QStringList order = {
            QStringLiteral("Schema Url name:"),
            QStringLiteral("初始化Rest和Socket服务(未开启)"),
            QStringLiteral("Kelvarin 界面语言 - "),
            QStringLiteral("初始化内置浏览器设置完成..."),
            QStringLiteral("检测地域,初始化语言参数..."),
            QStringLiteral("开始初始化设备的本地配置..."),
            QStringLiteral("开始初始化事件处理..."),
            QStringLiteral("设置字体..."),
            QStringLiteral("创建主窗体..."),
            QStringLiteral("开始初始化hid设备列表监控..."),
        };
        const QList<int> at = positions(log.lines(), order);
        for (int i = 0; i < at.size(); ++i) {
            QVERIFY2(at.at(i) >= 0, qPrintable(order.at(i)));
            if (i > 0)
                QVERIFY2(at.at(i) > at.at(i - 1), qPrintable(order.at(i)));
        }
        // The system locale of the test is not Chinese, and "en" is in the list.
        if (QLocale::system().language() != QLocale::Chinese)
            QCOMPARE(Configurations::get()->appConfig.language, QStringLiteral("en"));
        QVERIFY(
            QFile::exists(AppHelper::GetAppDataPath() + QStringLiteral("/assets/html/common/index.html")));
        QCOMPARE(QApplication::font().family(), QStringLiteral("Microsoft Yahei"));
        QCOMPARE(QApplication::font().pointSize(), 9);
    }

    void configuredLanguageStays()
    {
        writeFile(AppHelper::GetAppDataPath() + QStringLiteral("/config/language/app_languages.json"),
                  R"([{"languageCode":"zh"},{"languageCode":"en"}])");
        Configurations::get()->setLanguage(QStringLiteral("fr"));
        RecordedParts recorded;
        recorded.whileRunning = [](FakeMainWindow *window) { window->quitAction->trigger(); };
        QCOMPARE(Startup::run(recorded.parts()), 0);
        QCOMPARE(Configurations::get()->appConfig.language, QStringLiteral("fr"));
    }

    void hiddenStartKeepsTheWindowHiddenAndTipsSuppressed_data()
    {
        QTest::addColumn<bool>("tray");
        QTest::newRow("tray") << true;
        QTest::newRow("no tray") << false;
    }

    // Without a tray to come back from, the hidden start leaves the window minimised.
    void hiddenStartKeepsTheWindowHiddenAndTipsSuppressed()
    {
        QFETCH(bool, tray);
        IMainWindow::setTrayProbe([tray] { return tray; });
        hiddenStart = true;
        RecordedParts recorded;
        bool visible = tray;
        bool minimized = tray;
        bool suppressed = false;
        recorded.whileRunning = [&](FakeMainWindow *window) {
            visible = window->isVisible();
            minimized = window->isMinimized();
            suppressed = Toast::isSuppressed();
            window->quitAction->trigger();
        };
        const int result = Startup::run(recorded.parts());
        hiddenStart = false;
        IMainWindow::setTrayProbe(nullptr);
        Toast::setSuppressed(false);
        QCOMPARE(result, 0);
        QCOMPARE(visible, !tray);
        QCOMPARE(minimized, !tray);
        QVERIFY(suppressed);
    }

    // A meeting's channel files and a recording's capture an earlier run left are saved before
    // the window and its devices.
    void unfinishedSavesBeforeTheWindow()
    {
        QTemporaryDir records;
        QVERIFY(records.isValid());
        Configurations::get()->appConfig.defaultRecordPath = records.path();
        QString error;
        QVERIFY2(QxDbClient::getInstance()->createTable(&error), qPrintable(error));
        RecordDataVO meeting;
        meeting.createTime = 1300000900;
        meeting.title = QStringLiteral("t");
        meeting.status = 1;
        QVERIFY(!QxDbClient::getInstance()->insertRecord(meeting).isValid());
        const QByteArray second(32000, '\x10');
        const QString raw = AppHelper::GetAppDataPath() + QStringLiteral("/record/rawdata");
        writeFile(SpeakerFuncImpl::channelFile(raw, meeting.createTime, SpeakerFuncImpl::MicChannel), second);
        const QString capture = RecordImp::captureFolder() + QStringLiteral("/1300001000000-0a1b2c3d.pcm");
        writeFile(capture, second);
        RecordedParts recorded;
        recorded.whileRunning = [&](FakeMainWindow *window) {
            QCOMPARE(QxDbClient::getInstance()->fetchByCreateTime(meeting.createTime).status, 2);
            QVERIFY(!QFileInfo::exists(capture));
            window->quitAction->trigger();
        };
        QCOMPARE(Startup::run(recorded.parts()), 0);
        QVERIFY(QFileInfo::exists(QxDbClient::getInstance()->fetchByCreateTime(meeting.createTime).filePath));
        QVERIFY(QFileInfo::exists(QxDbClient::getInstance()->fetchByCreateTime(1300001000).filePath));
        QCOMPARE(QDir(raw).entryList({QStringLiteral("*.part")}, QDir::Files), QStringList());
    }

    void sessionEndDeletesTheLiveWindowAfterTheLoop()
    {
        RecordedParts recorded;
        // The session's end quits the loop without the quit sequence's release of the window.
        recorded.whileRunning = [](FakeMainWindow *window) {
            QMetaObject::invokeMethod(window, "onSessionEnding");
        };
        QCOMPARE(Startup::run(recorded.parts()), 0);
        QVERIFY(recorded.window.isNull());
        QCOMPARE(recorded.webViewReleases, 1);
    }

    void anEscapedExceptionEndsWithAFailure()
    {
        LogCapture log;
        RecordedParts recorded;
        recorded.windowThrows = true;
        QCOMPARE(Startup::run(recorded.parts()), Startup::exceptionExitCode);
        QVERIFY(Startup::exceptionExitCode != 0);
        QCOMPARE(log.linesAt(QsLogging::FatalLevel, QStringLiteral("Exception Happen!!")).size(), 1);
        QCOMPARE(recorded.webViewReleases, 1);
    }

    void appLanguageCodes_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("codes");
        QTest::newRow("in file order")
            << QByteArray(R"([{"languageCode":"zh"},{"languageCode":"cht"},{"languageCode":"en"}])")
            << "zh,cht,en";
        QTest::newRow("object, not array") << QByteArray("{}") << "";
        QTest::newRow("not JSON") << QByteArray("[zh") << "";
        QTest::newRow("record without code") << QByteArray(R"([{"name":"x"},{"languageCode":"en"}])") << "en";
    }

    void appLanguageCodes()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, codes);
        QCOMPARE(QUIHelper::appLanguageCodesOf(json), codes);
    }

    void googleRecogniserEnvironment()
    {
        IOsHelper &os = *OsHelperWin::getInstance();
        qunsetenv("GRPC_DEFAULT_SSL_ROOTS_FILE_PATH");
        qunsetenv("GRPC_PROXY");
        QTemporaryDir programFolder;
        // Without roots.pem beside the program gRPC keeps the system's store.
        Startup::setGoogleAsrEnvironment(os, programFolder.path(), QString());
        QVERIFY(!qEnvironmentVariableIsSet("GRPC_DEFAULT_SSL_ROOTS_FILE_PATH"));
        QVERIFY(!qEnvironmentVariableIsSet("GRPC_PROXY"));

        const QString roots = programFolder.filePath(QStringLiteral("roots.pem"));
        writeFile(roots, "-----BEGIN CERTIFICATE-----\n");
        Startup::setGoogleAsrEnvironment(os, programFolder.path(), QStringLiteral("http://proxy.test:3128"));
        QCOMPARE(qEnvironmentVariable("GRPC_DEFAULT_SSL_ROOTS_FILE_PATH"), roots);
        QCOMPARE(qEnvironmentVariable("GRPC_PROXY"), QStringLiteral("http://proxy.test:3128"));
        qunsetenv("GRPC_DEFAULT_SSL_ROOTS_FILE_PATH");
        qunsetenv("GRPC_PROXY");
    }

    void googleProxyIsASettingWithAPlaceholderDefault()
    {
        Configurations *c = Configurations::get();
        QVERIFY(Startup::googleAsrProxy().contains(QLatin1String(".example")));
        c->setValue(QStringLiteral("/Debug/GoogleASRProxy"), QStringLiteral("http://10.0.0.1:8080"));
        QCOMPARE(Startup::googleAsrProxy(), QStringLiteral("http://10.0.0.1:8080"));
    }

    void protocolNameIsTheProgramNameUpToItsFirstDot_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("name");
        QTest::newRow("plain") << "/opt/kelvarin/Zarn"
                               << "Zarn";
        QTest::newRow("two dots") << "/opt/kelvarin/Zarn.bin.old"
                                  << "Zarn";
    }

    void protocolNameIsTheProgramNameUpToItsFirstDot()
    {
        QFETCH(QString, path);
        QFETCH(QString, name);
        QCOMPARE(Startup::urlProtocolName(path), name);
    }
};

KELVARIN_TEST_MAIN(TestStartup)
#include "tst_app_startup.moc"
