#include "LogCapture.h"
#include "PulseAudioServer.h"
#include "RunEnv.h"
#include "TestMain.h"
#include "config/BaseSetting.h"
#include "device/DeviceContext.h"
#include "device/IDeviceLogic.h"
#include "device/ProductInfo.h"
#include "form/dialog/AudioInputChooseDialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QPushButton>

using namespace KelvarinTest;

// The audio input chooser over a private PulseAudio server with two null sources.
class TestAudioInputDialog : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Only the server's inputs: ALSA gets an empty configuration.
        const QString alsa = homeDir() + QStringLiteral("/empty-alsa.conf");
        QFile file(alsa);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        qputenv("ALSA_CONFIG_PATH", alsa.toUtf8());
        qunsetenv("PULSE_SERVER");
        if (!PulseAudioServer::available())
            QSKIP("needs pulseaudio");
        QVERIFY2(m_pulse.start(), qPrintable(m_pulse.errorText()));
        QVERIFY(m_pulse.loadNullSource(QStringLiteral("othermic"), QStringLiteral("Other microphone")));
    }

    void init()
    {
        m_product = std::make_shared<ProductInfo>();
        m_context = std::make_unique<DeviceContext>();
        m_context->setCatalogueMatch(m_product, nullptr);
        m_setting = BaseSetting();
        m_context->setting = &m_setting;
        RunEnv::currentDevice = m_context.get();
    }

    void cleanup()
    {
        RunEnv::currentDevice = nullptr;
        m_context.reset();
    }

    void cleanupTestCase() { m_pulse.stop(); }

    void form()
    {
        AudioInputChooseDialog dialog;
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Dialog"));
        QCOMPARE(dialog.form().cbAudioInputDevices->geometry(), QRect(110, 60, 261, 31));
        QCOMPARE(dialog.form().pbStartMeeting->text(), QStringLiteral("开始会议"));
        QCOMPARE(dialog.form().pbEndMeeting->text(), QStringLiteral("结束会议"));
    }

    // Opening lists the inputs, selects the device's own and stores nothing; a choice is stored
    // at once in the current device's setting and stays after Cancel. A second device of the
    // same product and the product record they share keep theirs.
    void openingStoresNothingAChoiceIsStored_data()
    {
        QTest::addColumn<QString>("current");
        QTest::newRow("no input chosen yet") << "";
        QTest::newRow("the second source") << "othermic";
    }

    void openingStoresNothingAChoiceIsStored()
    {
        QFETCH(QString, current);
        m_setting.audio_input_device = current;
        m_product->inputDevice = QStringLiteral("product's input");
        BaseSetting siblingSetting;
        siblingSetting.audio_input_device = QStringLiteral("othermic");
        DeviceContext sibling;
        sibling.setCatalogueMatch(m_product, nullptr);
        sibling.setting = &siblingSetting;

        AudioInputChooseDialog dialog;
        QComboBox *box = dialog.form().cbAudioInputDevices;
        QStringList names;
        for (int i = 0; i < box->count(); ++i)
            names << box->itemText(i);
        QVERIFY2(names.contains(QStringLiteral("testmic")), qPrintable(names.join(QLatin1Char(','))));
        QVERIFY(names.contains(QStringLiteral("othermic")));
        QCOMPARE(m_setting.audio_input_device, current);
        QCOMPARE(box->currentText(), current);

        const QString choice = QStringLiteral("testmic");
        box->setCurrentIndex(box->findText(choice));
        QCOMPARE(m_setting.audio_input_device, choice);
        dialog.show();
        QTest::mouseClick(dialog.form().buttonBox->button(QDialogButtonBox::Cancel), Qt::LeftButton);
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
        QCOMPARE(m_setting.audio_input_device, choice);
        QCOMPARE(siblingSetting.audio_input_device, QStringLiteral("othermic"));
        QCOMPARE(m_product->inputDevice, QStringLiteral("product's input"));
        QCOMPARE(IDeviceLogic::findAudioDevice(m_setting.audio_input_device, QString()).deviceName(), choice);
    }

    // A current device without settings: the choice is not stored anywhere.
    void noSettingsNothingStored()
    {
        m_context->setting = nullptr;
        m_product->inputDevice = QStringLiteral("product's input");
        LogCapture log;
        AudioInputChooseDialog dialog;
        QComboBox *box = dialog.form().cbAudioInputDevices;
        QCOMPARE(box->currentIndex(), -1);
        box->setCurrentIndex(box->findText(QStringLiteral("testmic")));
        QCOMPARE(m_product->inputDevice, QStringLiteral("product's input"));
        QCOMPARE(log.linesAt(QsLogging::WarnLevel, QStringLiteral("not stored")).size(), 1);
    }

    // The meeting buttons before the device's functions are set up: nothing runs.
    void meetingWithoutDispatcher()
    {
        LogCapture log;
        AudioInputChooseDialog dialog;
        QTest::mouseClick(dialog.form().pbStartMeeting, Qt::LeftButton);
        QTest::mouseClick(dialog.form().pbEndMeeting, Qt::LeftButton);
        QCOMPARE(log.linesWith(QStringLiteral("functions are not set up yet")).size(), 2);
    }

private:
    PulseAudioServer m_pulse;
    ProductInfoPtr m_product;
    BaseSetting m_setting;
    std::unique_ptr<DeviceContext> m_context;
};

KELVARIN_TEST_MAIN(TestAudioInputDialog)
#include "tst_app_audio_input_dialog.moc"
