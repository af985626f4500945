#include "FakeHidDevice.h"
#include "FakeHttpServer.h"
#include "FakeUsbOtaDevice.h"
#include "LaunchRecorders.h"
#include "LogCapture.h"
#include "RunEnv.h"
#include "TestMain.h"
#include "config/Configurations.h"
#include "device/DeviceContext.h"
#include "device/DeviceHardwareInfo.h"
#include "form/IMainWindow.h"
#include "form/dialog/BrowserSettingsDialog.h"
#include "form/dialog/FirmwareUpgradeDialog.h"
#include "form/dialog/UpgradeDialog.h"
#include "logic/common/UsbOtaHelper.h"
#include "orm/http/HttpClient.h"
#include "qui/QUIHelper.h"
#include "util/FirmwareUpgradeHelper.h"
#include "util/UpgradeHelper.h"

#include <QAction>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QMutexLocker>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTimer>

#include <memory>

using namespace KelvarinTest;

namespace {

const QByteArray ComparePath = "/api/api-product/firmwareManagement/compareVersion";
const QByteArray DesktopCheckPath = "/api/api-product/versionManagement/mainAppId";
constexpr quint16 kVid = 0x1234;
constexpr quint16 kPid = 0x5678;
constexpr int kModel = 7;

// The window base with its page side left out; the quit sequence is only counted.
class PromptWindow : public IMainWindow
{
    Q_OBJECT
public:
    using IMainWindow::browserSettingsDialog;
    using IMainWindow::firmwareDialog;
    using IMainWindow::firmwareUpgrade_messageTip;
    using IMainWindow::showBrowserSettingsTriggered;
    using IMainWindow::trayMenu;
    using IMainWindow::updateBrowserSetting;
    using IMainWindow::upgradeDialog;

    void addDevice(DeviceContext *) override {}
    void removeDevice(DeviceContext *) override {}
    void onStatusCodeChanged(DeviceContext *, StatusCodeType) override {}
    void deviceStatusChange(NotifyType, QVariant, QVariant) override {}
    void addPlaceholderTab() override {}
    void removePlaceholderTab() override {}

    QVector<QuitStep> quitSteps() override
    {
        QuitStep step;
        step.name = QStringLiteral("counted");
        step.run = [this] { ++quits; };
        return {step};
    }
    int quits = 0;
};

// Stands in for the page window: records the firmware notice calls made on it by name.
class PageWindow : public QObject
{
    Q_OBJECT
public:
    QList<bool> shown;
public slots:
    void showFirmwareUpgrade(bool show) { shown << show; }
};

QByteArray pattern(int size)
{
    QByteArray bytes(size, '\0');
    for (int i = 0; i < size; ++i)
        bytes[i] = char((i * 7 + 3) & 0xff);
    return bytes;
}

QByteArray md5Of(const QByteArray &bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex();
}

FakeHttpReply fileReply(const QByteArray &bytes)
{
    return FakeHttpReply::text(bytes).withHeader("Content-Type", "application/octet-stream");
}

FakeHidInterface otaInterface(quint16 productId = kPid)
{
    FakeHidInterface info;
    info.vendorId = kVid;
    info.productId = productId;
    info.manufacturer = QStringLiteral("Maker");
    info.product = QStringLiteral("Mouse OTA");
    info.interfaceNumber = 1;
    return info;
}

// A registered device; USB with the OTA test ids, or Bluetooth LE (no USB ids).
std::unique_ptr<DeviceContext> registeredDevice(const QString &key, bool bluetooth, int model = kModel,
                                                quint16 productId = kPid)
{
    auto context = std::make_unique<DeviceContext>();
    context->device = new DeviceHardwareInfo;
    context->device->key = key;
    context->device->model = model;
    if (!bluetooth) {
        context->device->vendorId = kVid;
        context->device->productId = productId;
        context->device->interfaceNumber = 0;
    }
    QMutexLocker lock(&RunEnv::registryMutex);
    RunEnv::devices.insert(key, context.get());
    return context;
}

QList<QAction *> trayActions(PromptWindow &window)
{
    return window.trayMenu->actions();
}

} // namespace

// The update, firmware and browser-setting prompts of the main window, driven through the
// helpers' signals against local servers and a scripted USB update interface.
class TestMainWindowPrompts : public QObject
{
    Q_OBJECT

    FakeHttpServer m_api;
    FakeHttpServer m_files;
    PageWindow m_page;
    std::unique_ptr<PromptWindow> m_window;
    std::vector<std::unique_ptr<DeviceContext>> m_devices;

    DeviceContext *addDevice(const QString &key, bool bluetooth, int model = kModel, quint16 productId = kPid)
    {
        m_devices.push_back(registeredDevice(key, bluetooth, model, productId));
        return m_devices.back().get();
    }

    // The compare answer announcing the firmware file of the file server.
    void announceFirmware(const QByteArray &image)
    {
        const QString body =
            QStringLiteral(
                R"({"resp_code":"0","resp_msg":"ok","datas":{"url":"%1","version":"1.0.5","title":"Fixes","md5":"%2"}})")
                .arg(m_files.url(QStringLiteral("/files/fw.bin")), QString::fromLatin1(md5Of(image)));
        m_api.enqueue(ComparePath, FakeHttpReply::text(body.toUtf8()));
        m_files.setDefaultReply("/files/fw.bin", fileReply(image));
    }

private slots:
    void initTestCase()
    {
        // Update answers are taken over https only.
        QVERIFY(m_api.listenTls());
        m_api.trustCertificate();
        QVERIFY(m_files.listenTls());
        QVERIFY(Configurations::get()->setApiScheme(QStringLiteral("https")));
        Configurations::get()->setAppServer(QStringLiteral("127.0.0.1:%1").arg(m_api.port()));
        FirmwareUpgradeHelper::instance()->setMainWindow(&m_page);
        FirmwareUpgradeHelper::instance()->setCheckDelay(0);
    }

    void init()
    {
        m_api.reset();
        m_files.reset();
        m_page.shown.clear();
        Configurations::get()->appConfig.isHiddenUpdate = false;
        Configurations::get()->setIgnoreFirmwareUpgrade(false);
        m_window = std::make_unique<PromptWindow>();
    }

    void cleanup()
    {
        FirmwareUpgradeHelper::instance()->stopDownload();
        UpgradeHelper::instance()->stopDownload();
        QTRY_COMPARE_WITH_TIMEOUT(HttpClient::requestsInFlight(), 0, 15000);
        QTRY_VERIFY_WITH_TIMEOUT(!UsbOtaHelper::instance()->lastProbe(), 15000);
        UsbOtaHelper::instance()->stopOta();
        m_window.reset();
        RunEnv::currentDevice = nullptr;
        {
            QMutexLocker lock(&RunEnv::registryMutex);
            RunEnv::devices.clear();
        }
        m_devices.clear();
        QUIHelper::setMessageBoxHandler(nullptr);
    }

    // ---- Desktop update ----

    void desktopOfferWaitsForTheFirmwarePrompt()
    {
        RunEnv::currentDevice = addDevice(QStringLiteral("B"), true);
        // A Bluetooth LE device is not probed: its prompt opens at once.
        emit FirmwareUpgradeHelper::instance()->newVersion(QStringLiteral("1.0.5"), QStringLiteral("Fixes"),
                                                           QString());
        auto *firmware = qobject_cast<FirmwareUpgradeDialog *>(m_window->firmwareDialog.data());
        QVERIFY(firmware && firmware->isVisible());
        QCOMPARE(firmware->version(), QStringLiteral("1.0.5"));

        m_window->hide();
        emit UpgradeHelper::instance()->newVersion(QStringLiteral("3.0.0"), false, QStringLiteral("T"),
                                                   QStringLiteral("C"));
        QVERIFY(m_window->isVisible());
        QVERIFY(!m_window->upgradeDialog);
        QVERIFY(m_window->findChildren<UpgradeDialog *>().isEmpty());
    }

    void progressSwapsTheTrayList_data()
    {
        QTest::addColumn<bool>("hiddenUpdate");
        QTest::newRow("update entry shown") << false;
        QTest::newRow("update entry hidden") << true;
    }
    void progressSwapsTheTrayList()
    {
        QFETCH(bool, hiddenUpdate);
        Configurations::get()->appConfig.isHiddenUpdate = hiddenUpdate;
        UpgradeHelper *helper = UpgradeHelper::instance();
        emit helper->newVersion(QStringLiteral("3.0.0"), false, QStringLiteral("T"), QStringLiteral("C"));
        auto *dialog = qobject_cast<UpgradeDialog *>(m_window->upgradeDialog.data());
        QVERIFY(dialog);

        emit helper->downloadProgress(0.537);
        QCOMPARE(dialog->form().pbDownload->value(), 53);
        QCOMPARE(trayActions(*m_window), m_window->downloadTrayActions());
        emit helper->downloadProgress(0.9);
        QCOMPARE(dialog->form().pbDownload->value(), 90);
        QCOMPARE(trayActions(*m_window), m_window->downloadTrayActions());

        emit helper->downloadStop(QStringLiteral("stopped"));
        QCOMPARE(trayActions(*m_window), m_window->standardTrayActions());
        QCOMPARE(trayActions(*m_window).contains(m_window->standardTrayActions().value(1)), true);
        QVERIFY(!m_window->upgradeDialog);
    }

    void missingDownloadRestoresTheStandardList()
    {
        UpgradeHelper *helper = UpgradeHelper::instance();
        emit helper->newVersion(QStringLiteral("3.0.0"), false, QStringLiteral("T"), QStringLiteral("C"));
        emit helper->downloadProgress(0.5);
        LogCapture log;
        const QString missing = QDir::tempPath() + QStringLiteral("/no-such-installer.exe");
        emit helper->downloadComplete(missing);
        QCOMPARE(log.linesAt(QsLogging::ErrorLevel, QStringLiteral("下载出错: 找不到文件 ")).size(), 1);
        QVERIFY(log.linesWith(QStringLiteral("下载出错: 找不到文件 ")).first().contains(missing));
        QCOMPARE(trayActions(*m_window), m_window->standardTrayActions());
        QVERIFY(!m_window->upgradeDialog);
        QVERIFY(!m_window->findChild<QTimer *>(QStringLiteral("quitAndOpenTimer")));
        QCOMPARE(m_window->quits, 0);
    }

    // The installer the helper downloaded and verified: the program quits through its sequence
    // 1000 ms later and the file is opened once the event loop is left.
    void verifiedInstallerQuitsThenOpens()
    {
        const QByteArray installer = pattern(1000);
        const QByteArray datas =
            QJsonDocument(QJsonObject{{"url", m_files.url(QStringLiteral("/pkg/setup.exe"))},
                                      {"version", "9.3.0"},
                                      {"title", "T"},
                                      {"md5", QString::fromLatin1(md5Of(installer))}})
                .toJson(QJsonDocument::Compact);
        m_api.setDefaultReply(
            DesktopCheckPath,
            FakeHttpReply::json(R"({"resp_code":0,"resp_msg":"ok","datas":)" + datas + "}"));
        m_files.setDefaultReply("/pkg/setup.exe", fileReply(installer));
        UpgradeHelper *helper = UpgradeHelper::instance();
        QSignalSpy complete(helper, &UpgradeHelper::downloadComplete);
        helper->checkUpdate(true, false);
        QTRY_VERIFY_WITH_TIMEOUT(m_window->upgradeDialog, 15000);
        auto *dialog = qobject_cast<UpgradeDialog *>(m_window->upgradeDialog.data());
        QTest::mouseClick(dialog->form().btnUpgrade, Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(complete.size(), 1, 15000);
        const QString path = complete.first().first().toString();
        QVERIFY(QFileInfo(path).isFile());

        // Another file of the download folder, or a copy elsewhere, is never opened.
        const QString other = UpgradeHelper::downloadFolder() + QStringLiteral("/other.exe");
        QVERIFY(QFile::copy(path, other));
        const QString outside = QDir::tempPath() + QStringLiteral("/setup-copy.exe");
        QFile::remove(outside);
        QVERIFY(QFile::copy(path, outside));
        QVERIFY(!m_window->quitAndOpen(other));
        QVERIFY(!m_window->quitAndOpen(outside));
        QCOMPARE(m_window->quits, 0);
        QFile::remove(other);
        QFile::remove(outside);

        QTimer *timer = m_window->findChild<QTimer *>(QStringLiteral("quitAndOpenTimer"));
        QVERIFY(timer);
        QCOMPARE(timer->interval(), IMainWindow::quitAndOpenDelayMs);
        QCOMPARE(IMainWindow::quitAndOpenDelayMs, 1000);
        QVERIFY(timer->isSingleShot());
        QCOMPARE(trayActions(*m_window), m_window->standardTrayActions());
        UrlRecorder opened;
        QTRY_COMPARE_WITH_TIMEOUT(m_window->quits, 1, 15000);
        QVERIFY(opened.urls.isEmpty());
        // The application leaves its event loop.
        QVERIFY(QMetaObject::invokeMethod(qApp, "aboutToQuit"));
        QCOMPARE(opened.urls.size(), 1);
        QCOMPARE(opened.urls.first().toLocalFile(), QFileInfo(path).canonicalFilePath());
        QFile::remove(path);
    }

    // ---- Firmware ----

    void usbDeviceTakesTheFirmwareItWasVerifiedFor()
    {
        FakeHidScope hid;
        FakeUsbOtaDevice ota(hid.add(otaInterface()));
        RunEnv::currentDevice = addDevice(QStringLiteral("U"), false);
        const QByteArray image = pattern(55 * 40);
        announceFirmware(image);

        m_window->firmwareUpgrade_doUpgrade(kModel, 3, QStringLiteral("U"));
        QTRY_VERIFY_WITH_TIMEOUT(m_window->firmwareDialog && m_window->firmwareDialog->isVisible(), 15000);
        QCOMPARE(m_api.lastRequest().queryItems().queryItemValue(QStringLiteral("model")),
                 QStringLiteral("7"));
        auto *dialog = qobject_cast<FirmwareUpgradeDialog *>(m_window->firmwareDialog.data());
        QPointer<FirmwareUpgradeDialog> guard(dialog);
        QTest::mouseClick(dialog->form().btnUpgrade, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(m_page.shown.contains(false), 30000);
        QVERIFY(ota.count(5) > 0);
        QVERIFY(guard);
        QCOMPARE(guard->progress(), 100);
        QCOMPARE(guard->result(), int(QDialog::Accepted));
    }

    // An announcement while the device is written neither probes its update interface nor prompts.
    void announcementDuringAnUpdateIsDropped()
    {
        FakeHidScope hid;
        FakeHidDevice &device = hid.add(otaInterface());
        FakeUsbOtaDevice ota(device);
        // The 51st write's answer waits for the announcement.
        ota.setOverride([](int code, int nth, QList<QByteArray> *) { return code == 5 && nth == 51; });
        RunEnv::currentDevice = addDevice(QStringLiteral("U"), false);
        const QByteArray image = pattern(55 * 200);
        announceFirmware(image);
        m_window->firmwareUpgrade_doUpgrade(kModel, 3, QStringLiteral("U"));
        QTRY_VERIFY_WITH_TIMEOUT(m_window->firmwareDialog && m_window->firmwareDialog->isVisible(), 15000);
        QPointer<FirmwareUpgradeDialog> dialog =
            qobject_cast<FirmwareUpgradeDialog *>(m_window->firmwareDialog.data());
        QTest::mouseClick(dialog->form().btnUpgrade, Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(ota.count(5), 51, 30000);
        QCOMPARE(ota.count(0x0a), 1);

        LogCapture log;
        emit FirmwareUpgradeHelper::instance()->newVersion(QStringLiteral("1.0.6"), QStringLiteral("More"),
                                                           QString());
        QVERIFY(!UsbOtaHelper::instance()->lastProbe());
        QCOMPARE(m_window->firmwareDialog.data(), dialog.data());
        QCOMPARE(log.linesWith(QStringLiteral("dropped: a firmware prompt, download or update is on")).size(),
                 1);
        device.queueReport(FakeUsbOtaDevice::answer(5));
        QTRY_VERIFY_WITH_TIMEOUT(m_page.shown.contains(false), 30000);
        QCOMPARE(ota.count(0x0a), 1);
        QCOMPARE(ota.count(5), 200);
        QVERIFY(dialog);
        QCOMPARE(dialog->progress(), 100);
    }

    // The offer goes to the device that asked, current or not: a device registered at its first
    // connection whose pages are not built yet, or a second device beside the current one.
    void offerReachesTheDeviceThatAsked_data()
    {
        QTest::addColumn<bool>("otherCurrent");
        QTest::newRow("first connection") << false;
        QTest::newRow("second device") << true;
    }
    void offerReachesTheDeviceThatAsked()
    {
        QFETCH(bool, otherCurrent);
        constexpr int otherModel = kModel + 5;
        constexpr quint16 otherPid = kPid + 1;
        FakeHidScope hid;
        FakeUsbOtaDevice ota(hid.add(otaInterface()));
        FakeUsbOtaDevice otherOta(hid.add(otaInterface(otherPid)));
        DeviceContext *device = addDevice(QStringLiteral("U"), false);
        DeviceContext *other = addDevice(QStringLiteral("A"), false, otherModel, otherPid);
        RunEnv::currentDevice = otherCurrent ? other : nullptr;
        const QByteArray image = pattern(55 * 40);
        announceFirmware(image);

        m_window->firmwareUpgrade_doUpgrade(kModel, 3, QStringLiteral("U"));
        QTRY_VERIFY_WITH_TIMEOUT(m_window->firmwareDialog && m_window->firmwareDialog->isVisible(), 15000);
        QPointer<FirmwareUpgradeDialog> dialog =
            qobject_cast<FirmwareUpgradeDialog *>(m_window->firmwareDialog.data());
        QCOMPARE(dialog->deviceKey(), QStringLiteral("U"));
        if (!otherCurrent)
            RunEnv::currentDevice = device; // its pages are built before the click
        QTest::mouseClick(dialog->form().btnUpgrade, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(m_page.shown.contains(false), 30000);
        QVERIFY(dialog);
        QCOMPARE(dialog->progress(), 100);
        QCOMPARE(FirmwareUpgradeHelper::instance()->verifiedFirmware().deviceKey, QStringLiteral("U"));
        QCOMPARE(ota.count(0x0a), 1);
        QCOMPARE(ota.count(5), 40);
        QCOMPARE(otherOta.count(0x0a), 0);
        QVERIFY(otherOta.hid().writes().isEmpty());
    }

    void usbDeviceFailingTheCheckGetsNoPrompt()
    {
        FakeHidScope hid;
        FakeUsbOtaDevice ota(hid.add(otaInterface()));
        ota.setOverride([](int, int, QList<QByteArray> *replies) {
            *replies << QByteArray::fromHex("0a000103").leftJustified(64, '\0');
            return true;
        });
        RunEnv::currentDevice = addDevice(QStringLiteral("U"), false);
        QSignalSpy checked(UsbOtaHelper::instance(), &UsbOtaHelper::checkOtaResult);
        emit FirmwareUpgradeHelper::instance()->newVersion(QStringLiteral("1.0.5"), QStringLiteral("Fixes"),
                                                           QString());
        QVERIFY(!m_window->firmwareDialog);
        QTRY_COMPARE_WITH_TIMEOUT(checked.size(), 1, 15000);
        QCOMPARE(checked.first().first().toBool(), false);
        QCoreApplication::processEvents(); // the queued answer
        QVERIFY(!m_window->firmwareDialog);
    }

    void fileIsNotHandedToAnotherDevice()
    {
        FakeHidScope hid;
        FakeUsbOtaDevice ota(hid.add(otaInterface()));
        DeviceContext *first = addDevice(QStringLiteral("A"), true);
        DeviceContext *second = addDevice(QStringLiteral("U"), false);
        RunEnv::currentDevice = first;
        const QByteArray image = pattern(55 * 40);
        announceFirmware(image);
        m_window->firmwareUpgrade_doUpgrade(kModel, 3);
        QTRY_VERIFY_WITH_TIMEOUT(m_window->firmwareDialog && m_window->firmwareDialog->isVisible(), 15000);
        auto *dialog = qobject_cast<FirmwareUpgradeDialog *>(m_window->firmwareDialog.data());

        // Another device of the model becomes current while the file downloads.
        RunEnv::currentDevice = second;
        LogCapture log;
        QSignalSpy complete(FirmwareUpgradeHelper::instance(), &FirmwareUpgradeHelper::downloadComplete);
        QTest::mouseClick(dialog->form().btnUpgrade, Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(complete.size(), 1, 15000);
        QCOMPARE(log.linesWith(QStringLiteral("firmware not handed over")).size(), 1);
        QCOMPARE(dialog->progress(), -1);
        QVERIFY(!UsbOtaHelper::instance()->isUpdating());
        QCOMPARE(ota.count(5), 0);
        QVERIFY(m_page.shown.isEmpty() || !m_page.shown.contains(false));
    }

    void firmwareMessages_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("text");
        QTest::newRow("verification failed") << -1 << QStringLiteral("固件校验失败");
        QTest::newRow("download failed") << 3 << QStringLiteral("固件下载失败");
        QTest::newRow("other") << 5 << QString();
    }
    void firmwareMessages()
    {
        QFETCH(int, code);
        QFETCH(QString, text);
        // Without a prompt a message changes nothing.
        emit FirmwareUpgradeHelper::instance()->messageTip(code);
        QVERIFY(!m_window->firmwareDialog);
        RunEnv::currentDevice = addDevice(QStringLiteral("B"), true);
        emit FirmwareUpgradeHelper::instance()->newVersion(QStringLiteral("1.0.5"), QStringLiteral("Fixes"),
                                                           QString());
        auto *dialog = qobject_cast<FirmwareUpgradeDialog *>(m_window->firmwareDialog.data());
        QVERIFY(dialog);
        emit FirmwareUpgradeHelper::instance()->messageTip(code);
        QCOMPARE(dialog->form().lbUpgradeContent->text(), text);
    }

    // ---- Browser settings ----

    void browserSettings()
    {
        QStringList questions;
        QUIHelper::setMessageBoxHandler([&questions](const QString &text, int) {
            questions << text;
            return int(QMessageBox::Yes);
        });
        const QString gpuKey = QStringLiteral("/Setting/EnableGpu");
        Configurations::get()->setValue(gpuKey, false);

        // Only while a device is connected.
        m_window->showBrowserSettingsTriggered();
        QVERIFY(!m_window->browserSettingsDialog);
        RunEnv::currentDevice = addDevice(QStringLiteral("B"), true);
        m_window->showBrowserSettingsTriggered();
        auto *dialog = qobject_cast<BrowserSettingsDialog *>(m_window->browserSettingsDialog.data());
        QVERIFY(dialog && dialog->isVisible());
        QCOMPARE(dialog->paramMap.value(QStringLiteral("enableGpu")), QStringLiteral("0"));

        // The value as stored asks nothing.
        emit dialog->updateBrowserSetting({{QStringLiteral("enableGpu"), QStringLiteral("0")}});
        m_window->updateBrowserSetting({{QStringLiteral("other"), QStringLiteral("1")}});
        QVERIFY(questions.isEmpty());

        emit dialog->updateBrowserSetting({{QStringLiteral("enableGpu"), QStringLiteral("1")}});
        QCOMPARE(Configurations::get()->value(gpuKey).toBool(), true);
        QCOMPARE(questions, QStringList{QStringLiteral("修改生效需要重启程序，是否重启?")});
        // Yes restarts through the quit sequence.
        QTRY_COMPARE_WITH_TIMEOUT(m_window->quits, 1, 15000);
        Configurations::get()->setValue(gpuKey, false);
    }
};

KELVARIN_TEST_MAIN(TestMainWindowPrompts)
#include "tst_app_main_window_prompts.moc"
