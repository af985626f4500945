#include "PulseAudioServer.h"
#include "TestMain.h"

#include "systems/OsHelperWin.h"

#include <QElapsedTimer>
#include <QTemporaryDir>

class TestPulseAudio : public QObject
{
    Q_OBJECT

    IOsHelper *os = nullptr;
    PulseAudioServer server;

private slots:
    void initTestCase()
    {
        os = OsHelperWin::getInstance();
        if (!PulseAudioServer::available())
            QSKIP("needs pulseaudio and pactl");
        qunsetenv("PULSE_SERVER");
    }

    // Qt Multimedia binds to the sound server it finds on first use, so the tests with a server run first.
    void microphoneStateIsReadBack()
    {
        QVERIFY2(server.start(), qPrintable(server.errorText()));
        QVERIFY(os->IsAudioServiceRunning());

        QVERIFY(server.pactl({"set-source-volume", "testmic", "100%"}));
        QVERIFY(server.pactl({"set-source-mute", "testmic", "0"}));
        QVERIFY(!os->IsMicrophoneMuted());

        QVERIFY(server.pactl({"set-source-mute", "testmic", "1"}));
        QVERIFY(os->IsMicrophoneMuted());

        // Not muted, but at zero volume, counts as muted.
        QVERIFY(server.pactl({"set-source-mute", "testmic", "0"}));
        QVERIFY(server.pactl({"set-source-volume", "testmic", "0"}));
        QVERIFY(os->IsMicrophoneMuted());

        QVERIFY(server.pactl({"set-source-volume", "testmic", "1%"}));
        QVERIFY(!os->IsMicrophoneMuted());

        // Only the monitor of an output is left: there is no microphone to be muted.
        QVERIFY(server.pactl({"set-default-source", "null.monitor"}));
        QVERIFY(server.pactl({"set-source-mute", "null.monitor", "1"}));
        QVERIFY(!os->IsMicrophoneMuted());
        QVERIFY(server.pactl({"set-default-source", "testmic"}));
    }

    void microphoneCanBeOpened()
    {
        QVERIFY2(server.isRunning() || server.start(), qPrintable(server.errorText()));
        QVERIFY(os->CheckMicrophonePermission());
        const QStringList devices = os->getAudioInputDevices();
        QVERIFY2(devices.contains(QStringLiteral("testmic")), qPrintable(devices.join(", ")));
        QCOMPARE(devices.size(), QSet<QString>(devices.begin(), devices.end()).size());
    }

    void serverGoneMeansNotRunning()
    {
        QVERIFY2(server.isRunning() || server.start(), qPrintable(server.errorText()));
        const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
        server.stop();
        qputenv("XDG_RUNTIME_DIR", runtime);
        QVERIFY(!os->IsAudioServiceRunning());
        QVERIFY(!os->IsMicrophoneMuted());
    }

    void withoutSoundServerEverythingFailsCleanly()
    {
        QTemporaryDir empty;
        const QByteArray previous = qgetenv("XDG_RUNTIME_DIR");
        qputenv("XDG_RUNTIME_DIR", empty.path().toLocal8Bit());
        QElapsedTimer timer;
        timer.start();
        QVERIFY(!os->IsAudioServiceRunning());
        QVERIFY(!os->IsMicrophoneMuted());
        QVERIFY(!os->CheckMicrophonePermission());
        // No sound server was started on the way.
        QVERIFY(!QFile::exists(empty.path() + QStringLiteral("/pulse/native")));
        QVERIFY(timer.elapsed() < 10000);
        qputenv("XDG_RUNTIME_DIR", previous);
    }
};

KELVARIN_TEST_MAIN(TestPulseAudio)
#include "tst_app_pulse_audio.moc"
