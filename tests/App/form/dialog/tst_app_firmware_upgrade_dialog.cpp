#include "FakeHttpServer.h"
#include "RunEnv.h"
#include "TestMain.h"
#include "config/Configurations.h"
#include "form/dialog/FirmwareUpgradeDialog.h"
#include "orm/http/HttpClient.h"
#include "qui/QUIHelper.h"
#include "qui/Toast.h"
#include "util/FirmwareUpgradeHelper.h"

#include <QCryptographicHash>
#include <QDir>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardPaths>

using namespace KelvarinTest;

namespace {

const QByteArray ComparePath = "/api/api-product/firmwareManagement/compareVersion";

// Stands in for the main window: records what the prompt and the helper invoke on it by name.
class RecordingMainWindow : public QObject
{
    Q_OBJECT
public:
    QList<bool> shown;
    QList<bool> quits;

public slots:
    void showFirmwareUpgrade(bool show) { shown << show; }
    void quitApplication(bool checked) { quits << checked; }
};

QStringList downloadedFiles()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::DownloadLocation))
        .entryList(QDir::Files | QDir::Hidden);
}

} // namespace

// The firmware prompt, offscreen, over the real helper and the shared local servers.
class TestFirmwareUpgradeDialog : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void freshPrompt();
    void edgeCases_data();
    void edgeCases();
    void forcedStop_data();
    void forcedStop();
    void upgradeDownloadsAndCompletes();

private:
    // Announces a firmware whose file the TLS server holds at /fw.bin.
    void announce(const QByteArray &content);

    FakeHttpServer m_api;
    FakeHttpServer m_files;
    RecordingMainWindow m_window;
    QStringList m_questions;
    int m_answer = QMessageBox::Yes;
};

void TestFirmwareUpgradeDialog::initTestCase()
{
    QVERIFY(m_files.listenTls());
    m_files.trustCertificate();
    QVERIFY(Configurations::get()->setApiScheme(QStringLiteral("http")));
    Configurations::get()->setAppServer(QStringLiteral("127.0.0.1:%1").arg(m_api.port()));
    FirmwareUpgradeHelper::instance()->setMainWindow(&m_window);
    FirmwareUpgradeHelper::instance()->setCheckDelay(0);
    QUIHelper::setMessageBoxHandler([this](const QString &text, int) {
        m_questions << text;
        return m_answer;
    });
}

void TestFirmwareUpgradeDialog::init()
{
    m_questions.clear();
    m_window.quits.clear();
    m_files.reset();
    Configurations::get()->setIgnoreFirmwareUpgrade(false);
}

void TestFirmwareUpgradeDialog::cleanup()
{
    FirmwareUpgradeHelper::instance()->stopDownload();
    m_files.closeConnections();
    QTRY_COMPARE_WITH_TIMEOUT(HttpClient::requestsInFlight(), 0, 15000);
}

void TestFirmwareUpgradeDialog::announce(const QByteArray &content)
{
    const QByteArray md5 = QCryptographicHash::hash(content, QCryptographicHash::Md5).toHex();
    m_api.enqueue(
        ComparePath,
        FakeHttpReply::json(
            QStringLiteral(
                R"({"resp_code":"0","datas":{"url":"%1","version":"2.0.1","title":"t","md5":"%2"}})")
                .arg(m_files.url(QStringLiteral("/fw.bin")), QString::fromLatin1(md5))
                .toUtf8()));
    QSignalSpy announced(FirmwareUpgradeHelper::instance(), &FirmwareUpgradeHelper::newVersion);
    FirmwareUpgradeHelper::instance()->checkFirmwareSync(12, 1, true);
    QVERIFY(announced.wait(15000));
}

void TestFirmwareUpgradeDialog::freshPrompt()
{
    FirmwareUpgradeDialog dialog;
    QCOMPARE(dialog.objectName(), QStringLiteral("FirmwareUpgradeDialog"));
    QCOMPARE(dialog.windowTitle(), QStringLiteral("固件升级"));
    QVERIFY(!(dialog.windowFlags() & Qt::WindowContextHelpButtonHint));
    QCOMPARE(dialog.form().btnUpgrade->text(), QStringLiteral("立即升级"));
    QCOMPARE(dialog.form().btnIgnore->text(), QStringLiteral("忽略"));
    QCOMPARE(dialog.form().btnHide->text(), QStringLiteral("隐藏下载页面"));
    QCOMPARE(dialog.form().btnStop->text(), QStringLiteral("停止更新"));
    QCOMPARE(dialog.progress(), -1);
    dialog.setNewVersion(QStringLiteral("1.0.5"), false, QStringLiteral("Fixes"), QString());
    dialog.show();
    QVERIFY(dialog.form().btnUpgrade->isVisible() && dialog.form().btnIgnore->isVisible());
    QVERIFY(!dialog.form().pbDownload->isVisible());
    QVERIFY(!dialog.form().btnStop->isVisible() && !dialog.form().btnHide->isVisible());
    QCOMPARE(dialog.form().lbNewVersion->text(), QStringLiteral("发现新版本1.0.5"));
    QCOMPARE(dialog.form().lbUpgradeContent->text(), QStringLiteral("Fixes"));
    QCOMPARE(dialog.windowModality(), Qt::NonModal);
}

void TestFirmwareUpgradeDialog::edgeCases_data()
{
    QTest::addColumn<bool>("forced");
    QTest::addColumn<QString>("action");
    QTest::addColumn<bool>("open");     // still visible afterwards
    QTest::addColumn<int>("result");    // the dialog's result when closed
    QTest::addColumn<bool>("tip");      // the forced-prompt tip was shown
    QTest::addColumn<bool>("ignoring"); // IgnoreFirmwareUpgrade afterwards

    QTest::newRow("progress 100 accepts")
        << false << "progress 100" << false << int(QDialog::Accepted) << false << false;
    QTest::newRow("progress 99 stays") << false << "progress 99" << true << 0 << false << false;
    QTest::newRow("escape closes") << false << "escape" << false << int(QDialog::Rejected) << false << false;
    QTest::newRow("escape on forced shows the tip") << true << "escape" << true << 0 << true << false;
    QTest::newRow("close on forced shows the tip") << true << "close" << true << 0 << true << false;
    QTest::newRow("ignore") << false << "ignore" << false << int(QDialog::Rejected) << false << true;
    QTest::newRow("ignore on forced still closes")
        << true << "ignore" << false << int(QDialog::Rejected) << false << true;
    QTest::newRow("hide") << false << "hide" << false << 0 << false << false;
    QTest::newRow("empty error") << false << "error" << true << 0 << false << false;
    QTest::newRow("failed update") << false << "progress -1" << true << 0 << false << false;
}

void TestFirmwareUpgradeDialog::edgeCases()
{
    QFETCH(bool, forced);
    QFETCH(QString, action);
    QFETCH(bool, open);
    QFETCH(int, result);
    QFETCH(bool, tip);
    QFETCH(bool, ignoring);

    FirmwareUpgradeDialog dialog;
    dialog.setNewVersion(QStringLiteral("1.0.5"), forced, QString(), QStringLiteral("content"));
    QCOMPARE(dialog.windowModality(), forced ? Qt::ApplicationModal : Qt::NonModal);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QSignalSpy tips(Toast::instance(), &Toast::tipRequested);

    if (action == QLatin1String("progress 100"))
        dialog.setProgress(100);
    else if (action == QLatin1String("progress 99"))
        dialog.setProgress(99);
    else if (action == QLatin1String("progress -1"))
        dialog.setProgress(-1);
    else if (action == QLatin1String("escape"))
        QTest::keyClick(&dialog, Qt::Key_Escape);
    else if (action == QLatin1String("close"))
        dialog.close();
    else if (action == QLatin1String("ignore"))
        QTest::mouseClick(dialog.form().btnIgnore, Qt::LeftButton);
    else if (action == QLatin1String("hide"))
        dialog.on_btnHide_clicked(false);
    else if (action == QLatin1String("error"))
        dialog.showError(QString());

    QCOMPARE(dialog.isVisible(), open);
    if (!open)
        QCOMPARE(dialog.result(), result);
    QCOMPARE(tips.size(), tip ? 1 : 0);
    if (tip) {
        QCOMPARE(tips.first().at(0).toInt(), 1);
        QCOMPARE(tips.first().at(1).toString(),
                 QStringLiteral("最新版本有重大升级, 更新之前无法使用, 请更新最新版本"));
        QCOMPARE(tips.first().at(2).toInt(), 2000);
    }
    QCOMPARE(Configurations::get()->appConfig.ignoreFirmwareUpgrade, ignoring);
    if (action == QLatin1String("progress 99")) {
        QVERIFY(dialog.form().pbDownload->isVisible());
        QCOMPARE(dialog.form().pbDownload->value(), 99);
        QCOMPARE(dialog.progress(), 99);
    }
    if (action == QLatin1String("error")) {
        QCOMPARE(dialog.form().lbUpgradeContent->text(), QString());
        QCOMPARE(dialog.form().lbUpgradeContent->styleSheet(), QStringLiteral("color:red"));
    }
    if (action == QLatin1String("progress -1")) {
        QCOMPARE(dialog.form().lbUpgradeContent->text(), QStringLiteral("固件升级失败"));
        QCOMPARE(dialog.form().lbUpgradeContent->styleSheet(), QStringLiteral("color:red"));
        QCOMPARE(dialog.progress(), -1);
    }
}

// Stopping a forced upgrade asks first; only a confirmed stop ends the download (its partial
// file goes) and quits half a second later.
void TestFirmwareUpgradeDialog::forcedStop_data()
{
    QTest::addColumn<int>("answer");
    QTest::newRow("confirmed") << int(QMessageBox::Yes);
    QTest::newRow("cancelled") << int(QMessageBox::Cancel);
}

void TestFirmwareUpgradeDialog::forcedStop()
{
    QFETCH(int, answer);
    m_answer = answer;
    const bool confirmed = answer == QMessageBox::Yes;
    announce(QByteArray(3000, 'f'));
    FakeHttpReply partial;
    partial.body = QByteArray(1000, 'f');
    partial.headers << qMakePair(QByteArray("Content-Length"), QByteArray("3000"));
    m_files.enqueue("/fw.bin", partial);

    FirmwareUpgradeDialog dialog;
    QList<int> delays;
    std::function<void()> scheduled;
    dialog.setScheduler([&](int ms, std::function<void()> job) {
        delays << ms;
        scheduled = std::move(job);
    });
    dialog.setNewVersion(QStringLiteral("2.0.1"), true, QString(), QString());
    dialog.show();
    QTest::mouseClick(dialog.form().btnUpgrade, Qt::LeftButton);
    QVERIFY(!dialog.form().btnUpgrade->isVisible() && !dialog.form().btnIgnore->isVisible());
    QVERIFY(dialog.form().btnStop->isVisible());
    QVERIFY(m_files.waitForRequests(1));
    QVERIFY(FirmwareUpgradeHelper::instance()->isDownloading());

    QTest::mouseClick(dialog.form().btnStop, Qt::LeftButton);
    QCOMPARE(m_questions, QStringList{QStringLiteral(
                              "<font color='red'>版本有重大更新,<br> 不更新的情况下无法使用!</font>")});
    QVERIFY(dialog.isVisible());
    QCOMPARE(FirmwareUpgradeHelper::instance()->isDownloading(), !confirmed);
    QCOMPARE(delays, confirmed ? QList<int>{500} : QList<int>());
    if (confirmed) {
        QTRY_COMPARE_WITH_TIMEOUT(downloadedFiles(), QStringList(), 15000);
        QVERIFY(m_window.quits.isEmpty());
        scheduled();
        QCOMPARE(m_window.quits, QList<bool>{false});
    }
}

// The whole road of the prompt: announced, upgrade pressed, the file downloaded over TLS and
// verified, the progress of the update closing the prompt.
void TestFirmwareUpgradeDialog::upgradeDownloadsAndCompletes()
{
    const QByteArray content(4096, 'a');
    m_window.shown.clear();
    announce(content);
    QTRY_COMPARE(m_window.shown, QList<bool>{true});
    m_files.enqueue("/fw.bin", FakeHttpReply::text(content));

    FirmwareUpgradeDialog dialog;
    dialog.setNewVersion(QStringLiteral("2.0.1"), false, QStringLiteral("t"), QString());
    dialog.show();
    QSignalSpy complete(FirmwareUpgradeHelper::instance(), &FirmwareUpgradeHelper::downloadComplete);
    QTest::mouseClick(dialog.form().btnUpgrade, Qt::LeftButton);
    QVERIFY(complete.wait(15000));
    QCOMPARE(complete.first().at(1).toInt(), content.size());
    QCOMPARE(FirmwareUpgradeHelper::instance()->verifiedFirmware().path, complete.first().at(0).toString());
    dialog.setProgress(0);
    dialog.setProgress(50);
    QVERIFY(dialog.isVisible());
    dialog.setProgress(100);
    QVERIFY(!dialog.isVisible());
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
}

KELVARIN_TEST_MAIN(TestFirmwareUpgradeDialog)
#include "tst_app_firmware_upgrade_dialog.moc"
