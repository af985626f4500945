#include "LogCapture.h"
#include "TestMain.h"

#include "logic/businessLogic/workflow/device/AudioRecord.h"
#include "logic/businessLogic/workflow/device/HidAudioDevice.h"
#include "qui/Toast.h"

#include <QAudioDeviceInfo>
#include <QSignalSpy>
#include <QTemporaryDir>

using namespace KelvarinTest;

// Without any sound server there is no microphone.
class TestAudioRecordWithoutMicrophone : public QObject
{
    Q_OBJECT

    QTemporaryDir runtime;

private slots:
    void initTestCase()
    {
        qunsetenv("PULSE_SERVER");
        qputenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());
        if (!QAudioDeviceInfo::defaultInputDevice().isNull())
            QSKIP("an input device is present");
    }

    void recorderShowsTheTipOnce()
    {
        QSignalSpy tips(Toast::instance(), &Toast::tipRequested);
        LogCapture log;
        AudioRecord recorder(nullptr);
        recorder.openInput();
        QTRY_COMPARE_WITH_TIMEOUT(tips.count(), 1, 15000);
        QCOMPARE(tips.at(0).at(0).toInt(), 2);
        QCOMPARE(tips.at(0).at(1).toString(), QStringLiteral("获取麦克风失败, 请检查麦克风是否连入!"));
        QCOMPARE(tips.at(0).at(2).toInt(), 2000);
        QVERIFY(!recorder.input());
        recorder.stop();
        QCOMPARE(log.linesWith(QStringLiteral("音频时间 - ")).size(), 1);
        QCOMPARE(tips.count(), 1);
    }

    void deviceMicrophoneShowsTheTipAndRecordsNothing()
    {
        QSignalSpy tips(Toast::instance(), &Toast::tipRequested);
        LogCapture log;
        HidAudioDevice device(nullptr);
        QSignalSpy data(&device, &IAudioDevice::handleData);
        device.open();
        QTRY_COMPARE(tips.count(), 1);
        device.startRecord(QStringLiteral("nothing"));
        QVERIFY(!log.linesWith(QStringLiteral("可能是麦没有打开!!!")).isEmpty());
        device.stopRecord();
        QCOMPARE(data.count(), 0);
    }
};

KELVARIN_TEST_MAIN(TestAudioRecordWithoutMicrophone)
#include "tst_app_audiorecord_nomic.moc"
