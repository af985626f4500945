#include "FakeMainWindow.h"
#include "RunEnv.h"
#include "TestMain.h"
#include "config/Configurations.h"
#include "device/DeviceContext.h"
#include "device/ProductInfo.h"
#include "form/dialog/AudioInputChooseDialog.h"
#include "form/dialog/BrowserSettingsDialog.h"
#include "form/dialog/ContainerDialog.h"
#include "form/dialog/CustomMessageBox.h"
#include "form/dialog/DeviceInfoShowDialog.h"
#include "form/dialog/LoadingDialog.h"
#include "form/dialog/LogViewerDialog.h"
#include "form/tester/LogMonitorWidget.h"
#include "qui/QUIHelper.h"
#include "qui/Toast.h"

#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QFile>
#include <QGridLayout>
#include <QLabel>
#include <QMessageBox>
#include <QMovie>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>

using namespace KelvarinTest;

using ParamMap = QMap<QString, QString>;

// The message box, device information, loading, log viewer, container, browser settings and
// audio input dialogs, offscreen.
class TestSmallDialogs : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // No sound system at all: neither a PulseAudio server nor an ALSA configuration.
        qputenv("PULSE_SERVER", "unix:" + homeDir().toUtf8() + "/no-pulse");
        const QString alsa = homeDir() + QStringLiteral("/empty-alsa.conf");
        QFile file(alsa);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        qputenv("ALSA_CONFIG_PATH", alsa.toUtf8());
        QUIHelper::setMessageBoxHandler([this](const QString &text, int) {
            m_questions << text;
            return int(QMessageBox::No);
        });
    }

    void messageBoxReportsOnceAndGoes_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QList<bool>>("results");
        QTest::newRow("OK") << "ok" << QList<bool>{true};
        QTest::newRow("Cancel") << "cancel" << QList<bool>{false};
        QTest::newRow("window closed") << "close" << QList<bool>();
    }

    void messageBoxReportsOnceAndGoes()
    {
        QFETCH(QString, button);
        QFETCH(QList<bool>, results);
        QPointer<CustomMessageBox> box =
            new CustomMessageBox(QStringLiteral("产品功能已更新，点击确认后立即完成"));
        QCOMPARE(box->windowTitle(), QStringLiteral("提示"));
        QCOMPARE(box->size(), QSize(300, 150));
        QCOMPARE(box->minimumSize(), box->maximumSize());
        QCOMPARE(box->okButton()->text(), QStringLiteral("确定"));
        QCOMPARE(box->cancelButton()->text(), QStringLiteral("取消"));
        QVERIFY(!box->isModal());
        QList<bool> chosen;
        connect(box, &CustomMessageBox::resultChosen, this, [&chosen](bool accepted) { chosen << accepted; });
        box->show();
        if (button == QLatin1String("ok"))
            QTest::mouseClick(box->okButton(), Qt::LeftButton);
        else if (button == QLatin1String("cancel"))
            QTest::mouseClick(box->cancelButton(), Qt::LeftButton);
        else
            box->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(box.isNull());
        QCOMPARE(chosen, results);
    }

    void deviceInfoCopiesAndOnlyHides()
    {
        QPointer<DeviceInfoShowDialog> dialog = new DeviceInfoShowDialog();
        dialog->setDeviceSn(QStringLiteral("设备SN:"), QStringLiteral("SN-0042-XY"));
        dialog->setCode(QStringLiteral("三合一码"), QStringLiteral("CODE-7"));
        dialog->show();
        QApplication::clipboard()->setText(QStringLiteral("before"));
        QSignalSpy tips(Toast::instance(), &Toast::tipRequested);
        QTest::mouseClick(dialog->form().copyBtn, Qt::LeftButton);
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("SN-0042-XY"));
        QCOMPARE(tips.size(), 1);
        QCOMPARE(tips.first(), (QVariantList{0, QStringLiteral("复制成功"), 1000}));
        QTest::mouseClick(dialog->form().copyBtn_code, Qt::LeftButton);
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("CODE-7"));

        dialog->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!dialog.isNull());
        QVERIFY(!dialog->isVisible());
        dialog->show();
        QCOMPARE(dialog->form().titleLabel->text(), QStringLiteral("设备SN:"));
        QCOMPARE(dialog->form().ItemLabel->text(), QStringLiteral("SN-0042-XY"));
        delete dialog.data();
    }

    void logViewerSourcesAndClose()
    {
        const QString path = homeDir() + QStringLiteral("/viewer.log");
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("line one\nline two\n");
        file.close();

        LogViewerDialog dialog(QStringLiteral("设置"), path);
        QCOMPARE(dialog.windowTitle(), QStringLiteral("设置"));
        QCOMPARE(dialog.minimumSize(), QSize(800, 600));
        QCOMPARE(dialog.closeBtn()->text(), QStringLiteral("关闭"));
        QVERIFY(dialog.monitor()->sources().contains(QStringLiteral("设置")));
        QCOMPARE(dialog.monitor()->shownLines(), (QStringList{"line one", "line two"}));

        dialog.addLogSource(QStringLiteral("b"), QStringLiteral("B"));
        dialog.setLogSources(
            {{QStringLiteral("z"), QStringLiteral("Z")}, {QStringLiteral("a"), QStringLiteral("A")}});
        QCOMPARE(dialog.logSources(), (ParamMap{{"a", "A"}, {"z", "Z"}}));
        dialog.setLogSources({});
        QVERIFY(dialog.logSources().isEmpty());
        dialog.addLogSource(QStringLiteral("c"), QStringLiteral("C"));
        dialog.clearLogSources();
        QVERIFY(dialog.logSources().isEmpty());

        QTimer::singleShot(0, dialog.closeBtn(), &QPushButton::click);
        QCOMPARE(dialog.exec(), int(QDialog::Accepted));
    }

    void containerFitsItsWidget()
    {
        ContainerDialog dialog;
        QCOMPARE(dialog.size(), QSize(400, 300));
        QVERIFY(dialog.contentLayout());
        auto *content = new QWidget();
        content->resize(640, 480);
        dialog.setWidget(content);
        QCOMPARE(content->parentWidget(), &dialog);
        QCOMPARE(dialog.minimumSize(), QSize(640, 480));
        QCOMPARE(dialog.maximumSize(), QSize(640, 480));
        QCOMPARE(dialog.contentLayout()->indexOf(content), 0);
        dialog.initWindow();
        QCOMPARE(dialog.windowTitle(), QStringLiteral("  "));
        QCOMPARE(dialog.windowType(), Qt::Drawer);
        QVERIFY(!(dialog.windowFlags() & Qt::WindowContextHelpButtonHint));
    }

    void loadingPlays()
    {
        LoadingDialog dialog;
        QVERIFY(dialog.isModal());
        QVERIFY(dialog.windowFlags() & Qt::FramelessWindowHint);
        QVERIFY(dialog.testAttribute(Qt::WA_TranslucentBackground));
        QVERIFY(dialog.animation()->isValid());
        QCOMPARE(dialog.animation()->state(), QMovie::Running);
        QCOMPARE(dialog.animation()->scaledSize(), QSize(200, 200));
        QCOMPARE(dialog.label()->movie(), dialog.animation());
    }

    void browserSettings_data()
    {
        QTest::addColumn<ParamMap>("given");
        QTest::addColumn<bool>("checked");
        QTest::addColumn<bool>("confirm");
        QTest::addColumn<QString>("sent"); // empty: nothing emitted
        QTest::newRow("1") << ParamMap{{"enableGpu", "1"}} << true << true << "1";
        QTest::newRow("absent") << ParamMap{{"other", "x"}} << false << true << "0";
        QTest::newRow("0") << ParamMap{{"enableGpu", "0"}} << false << true << "0";
        QTest::newRow("not a number") << ParamMap{{"enableGpu", "yes"}} << false << true << "0";
        QTest::newRow("cancel") << ParamMap{{"enableGpu", "1"}} << true << false << "";
    }

    void browserSettings()
    {
        QFETCH(ParamMap, given);
        QFETCH(bool, checked);
        QFETCH(bool, confirm);
        QFETCH(QString, sent);
        BrowserSettingsDialog dialog;
        QCOMPARE(dialog.windowTitle(), QStringLiteral("软件设置"));
        QCOMPARE(dialog.form().setGpuEnablelbel->text(), QStringLiteral("开启GPU加速"));
        QList<ParamMap> updates;
        connect(&dialog, &BrowserSettingsDialog::updateBrowserSetting, this,
                [&updates](ParamMap map) { updates << map; });
        dialog.paramMap = given;
        dialog.loadEnableGpu();
        QCOMPARE(dialog.form().isEnableGpuCheckBox->isChecked(), checked);
        dialog.show();
        QTest::mouseClick(confirm ? dialog.form().ok : dialog.form().cancel, Qt::LeftButton);
        QCOMPARE(dialog.result(), confirm ? int(QDialog::Accepted) : int(QDialog::Rejected));
        QCOMPARE(updates.size(), sent.isEmpty() ? 0 : 1);
        if (!sent.isEmpty()) {
            const ParamMap map = updates.first();
            QCOMPARE(map.value(QStringLiteral("enableGpu")), sent);
            for (auto it = given.cbegin(); it != given.cend(); ++it) {
                if (it.key() != QLatin1String("enableGpu"))
                    QCOMPARE(map.value(it.key()), it.value());
            }
        }
    }

    // The tray action opens the dialog over the stored value while a device is connected; a
    // change is stored and asks for the restart, the stored value asks nothing; the closed
    // dialog is shown again by the next use.
    void browserSettingsFromTheMainWindow()
    {
        const QString key = QStringLiteral("/Setting/EnableGpu");
        Configurations::get()->setValue(key, true);
        FakeMainWindow window;
        DeviceContext device;
        RunEnv::currentDevice = &device;
        QPointer<BrowserSettingsDialog> first;
        for (bool change : {false, true}) {
            m_questions.clear();
            window.browserSettingsAction->trigger();
            QPointer<BrowserSettingsDialog> dialog =
                qobject_cast<BrowserSettingsDialog *>(window.browserSettingsDialog.data());
            QVERIFY(dialog);
            if (!first)
                first = dialog;
            QCOMPARE(dialog, first);
            QVERIFY(!dialog->parent());
            QVERIFY(dialog->isVisible());
            QVERIFY(dialog->form().isEnableGpuCheckBox->isChecked());
            if (change)
                dialog->form().isEnableGpuCheckBox->setChecked(false);
            QTest::mouseClick(dialog->form().ok, Qt::LeftButton);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QVERIFY(dialog && dialog->isHidden());
            QCOMPARE(m_questions.size(), change ? 1 : 0);
            QCOMPARE(Configurations::get()->value(key).toBool(), !change);
            if (change)
                QCOMPARE(m_questions.first(), QStringLiteral("修改生效需要重启程序，是否重启?"));
            Configurations::get()->setValue(key, true);
        }
        RunEnv::currentDevice = nullptr;
    }

    void audioInputsWithoutASoundSystem()
    {
        DeviceContext context;
        auto product = std::make_shared<ProductInfo>();
        product->inputDevice = QStringLiteral("mic");
        context.setCatalogueMatch(product, nullptr);
        RunEnv::currentDevice = &context;
        {
            AudioInputChooseDialog dialog;
            QCOMPARE(dialog.form().cbAudioInputDevices->count(), 0);
            QTest::mouseClick(dialog.form().pbStartMeeting, Qt::LeftButton);
            QTest::mouseClick(dialog.form().pbEndMeeting, Qt::LeftButton);
        }
        RunEnv::currentDevice = nullptr;
        QCOMPARE(product->inputDevice, QStringLiteral("mic"));
    }

private:
    QStringList m_questions;
};

KELVARIN_TEST_MAIN(TestSmallDialogs)
#include "tst_app_small_dialogs.moc"
