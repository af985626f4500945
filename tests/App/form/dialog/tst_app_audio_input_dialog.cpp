#include "LogCapture.h"
#include "PulseAudioServer.h"
#include "RunEnv.h"
#include "TestMain.h"
#include "device/DeviceContext.h"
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
    // at once and stays after Cancel.
    void openingStoresNothingAChoiceIsStored_data()
    {
        QTest::addColumn<QString>("current");
        QTest::newRow("no input chosen yet") << "";
        QTest::newRow("the second source") << "othermic";
    }

    void openingStoresNothingAChoiceIsStored()
    {
        QFETCH(QString, current);
        m_product->inputDevice = current;
        AudioInputChooseDialog dialog;
        QComboBox *box = dialog.form().cbAudioInputDevices;
        QStringList names;
        for (int i = 0; i < box->count(); ++i)
            names << box->itemText(i);
        QVERIFY2(names.contains(QStringLiteral("testmic")), qPrintable(names.join(QLatin1Char(','))));
        QVERIFY(names.contains(QStringLiteral("othermic")));
        QCOMPARE(m_product->inputDevice, current);
        QCOMPARE(box->currentText(), current);

        const QString choice = QStringLiteral("testmic");
        box->setCurrentIndex(box->findText(choice));
        QCOMPARE(m_product->inputDevice, choice);
        dialog.show();
        QTest::mouseClick(dialog.form().buttonBox->button(QDialogButtonBox::Cancel), Qt::LeftButton);
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
        QCOMPARE(m_product->inputDevice, choice);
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
    std::unique_ptr<DeviceContext> m_context;
};

KELVARIN_TEST_MAIN(TestAudioInputDialog)
#include "tst_app_audio_input_dialog.moc"
