#include "AudioTestSupport.h"
#include "FakeHttpServer.h"
#include "LogCapture.h"
#include "PulseAudioServer.h"
#include "TestMain.h"

#include "config/Configurations.h"
#include "logic/businessLogic/workflow/device/speaker/AudioSpeaker.h"
#include "logic/common/VoicePlayer.h"

#include <QFile>
#include <QMutex>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QThread>

#include <cmath>

using namespace KelvarinTest;

namespace {

// What the callback of one palyVoice call received.
struct Outcome
{
    QMutex mutex;
    QList<QPair<int, QString>> calls;
    std::atomic<bool> done{false};

    QList<QPair<int, QString>> received()
    {
        QMutexLocker lock(&mutex);
        return calls;
    }
};

// Runs palyVoice on a worker thread, as the dialogs do; the outcome fills in when it returns.
std::shared_ptr<Outcome> speakOnWorker(const QString &text, const QString &language, const QString &key)
{
    auto outcome = std::make_shared<Outcome>();
    QThread *thread = QThread::create([outcome, text, language, key] {
        VoicePlayer::instance()->palyVoice(text, language, key, [outcome](int code, const QString &message) {
            QMutexLocker lock(&outcome->mutex);
            outcome->calls.append({code, message});
        });
        outcome->done = true;
    });
    QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    thread->start();
    return outcome;
}

// What each 100 ms window of the capture matched: the nearest of the frequencies (within 3 %)
// when above -40 dB, 0 when quieter, minus the measured frequency when it matched none.
QList<int> windowMatches(const QByteArray &pcm, const QList<int> &frequencies)
{
    QList<int> matches;
    const int window = 2 * 1600;
    for (int offset = 0; offset + window <= pcm.size(); offset += window) {
        const QByteArray part = pcm.mid(offset, window);
        int matched = 0;
        if (rmsDb(part) >= -40.0) {
            const double frequency = toneFrequency(part);
            matched = -qRound(frequency);
            for (int candidate : frequencies) {
                if (std::abs(frequency - candidate) <= 0.03 * candidate)
                    matched = candidate;
            }
        }
        matches.append(matched);
    }
    return matches;
}

// The tones heard, in order: a tone counts when it matches three windows in a row (the edges of
// a piece, where it meets silence or the next one, give passing values).
QList<int> tonesHeard(const QByteArray &pcm, const QList<int> &frequencies)
{
    QList<int> heard;
    int current = 0;
    int run = 0;
    for (int matched : windowMatches(pcm, frequencies)) {
        run = matched == current ? run + 1 : 1;
        current = matched;
        if (current > 0 && run == 3 && (heard.isEmpty() || heard.last() != current))
            heard.append(current);
    }
    return heard;
}

// The windows' matches, run-length coded ("500x6 0x2 1000x5 …"), and the player's warnings: the
// message of a failed tone check.
QString heardAndLogged(const QByteArray &pcm, const QList<int> &frequencies, const LogCapture &log)
{
    QStringList runs;
    int current = 0;
    int run = 0;
    for (int matched : windowMatches(pcm, frequencies)) {
        if (matched != current && run > 0)
            runs << QStringLiteral("%1x%2").arg(current).arg(run);
        run = matched == current ? run + 1 : 1;
        current = matched;
    }
    if (run > 0)
        runs << QStringLiteral("%1x%2").arg(current).arg(run);
    return QStringLiteral("windows: %1; log: %2")
        .arg(runs.join(QLatin1Char(' ')),
             log.linesWith(QStringLiteral("palyVoice")).join(QStringLiteral(" | ")));
}

// Starts the capture and returns once its first chunk arrived: a sound played before the
// monitor stream runs would not be heard.
bool captureRunning(AudioSpeaker *speaker, const RecordedSpeakerChunks &heard)
{
    speaker->initialize();
    if (!QTest::qWaitFor([speaker] { return speaker->format().sampleRate == 48000; }, 15000))
        return false;
    speaker->start();
    return QTest::qWaitFor([&heard] { return !heard.chunks.isEmpty(); }, 15000);
}

} // namespace

class TestVoicePlayer : public QObject
{
    Q_OBJECT

    PulseAudioServer pulse;
    QTemporaryDir files;
    FakeHttpServer server;
    QMap<int, QByteArray> tones; // frequency -> WAV file

    FakeHttpReply wav(int frequency) const
    {
        return FakeHttpReply::text(tones.value(frequency)).withHeader("Content-Type", "audio/wav");
    }

    QByteArray toneWav(int frequency, double seconds)
    {
        const QString path = files.filePath(QStringLiteral("tone-%1-%2.wav").arg(frequency).arg(seconds));
        if (!soxToneFile(path, 48000, 2, seconds, frequency, -6))
            return QByteArray();
        QFile file(path);
        file.open(QIODevice::ReadOnly);
        return file.readAll();
    }

private slots:
    void initTestCase()
    {
        if (!PulseAudioServer::available() || !soxAvailable())
            QSKIP("needs pulseaudio, pactl and sox");
        qunsetenv("PULSE_SERVER");
        QVERIFY2(pulse.start(), qPrintable(pulse.errorText()));
        QVERIFY(pulse.setDefaultSink(QStringLiteral("null")));
        for (int frequency : {500, 1000, 1500}) {
            tones.insert(frequency, toneWav(frequency, 0.6));
            QVERIFY(!tones.value(frequency).isEmpty());
        }
        QVERIFY(server.isListening());
        Configurations::get()->appConfig.ttsServer = server.baseUrl();
        Configurations::get()->appConfig.ttsPieceTimeoutMs = 20000;
    }

    void cleanupTestCase() { pulse.stop(); }

    void cutsTheTextIntoPieces_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QList<int>>("lengths");
        const QString smile = QString::fromUtf8("\xF0\x9F\x98\x80");
        QTest::newRow("250") << QString(250, QLatin1Char('a')) << QList<int>{100, 100, 50};
        QTest::newRow("200") << QString(200, QLatin1Char('a')) << QList<int>{100, 100, 0};
        QTest::newRow("empty") << QString() << QList<int>{0};
        QTest::newRow("99") << QString(99, QLatin1Char('a')) << QList<int>{99};
        QTest::newRow("pair across the cut")
            << QString(99, QLatin1Char('a')) + smile + QStringLiteral("b") << QList<int>{99, 3};
        QTest::newRow("pair before the cut")
            << QString(98, QLatin1Char('a')) + smile + QStringLiteral("b") << QList<int>{100, 1};
    }

    void cutsTheTextIntoPieces()
    {
        QFETCH(QString, text);
        QFETCH(QList<int>, lengths);
        const QStringList pieces = VoicePlayer::pieces(text);
        QList<int> found;
        for (const QString &piece : pieces)
            found.append(piece.size());
        QCOMPARE(found, lengths);
        QCOMPARE(pieces.join(QString()), text);
    }

    void encodesThePieceAndTheLanguage_data()
    {
        QTest::addColumn<QString>("piece");
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("query");
        QTest::newRow("blank") << "a b"
                               << "en"
                               << "txt=a%20b&language=en";
        QTest::newRow("Chinese") << QString::fromUtf8("中文") << "zh"
                                 << "txt=%E4%B8%AD%E6%96%87&language=zh";
        QTest::newRow("reserved") << "a&b=c+d/e?"
                                  << "zh-CN"
                                  << "txt=a%26b%3Dc%2Bd%2Fe%3F&language=zh-CN";
        QTest::newRow("unreserved kept") << "A-z_0.9~"
                                         << "x&language=y"
                                         << "txt=A-z_0.9~&language=x%26language%3Dy";
        QTest::newRow("empty") << ""
                               << ""
                               << "txt=&language=";
    }

    void encodesThePieceAndTheLanguage()
    {
        QFETCH(QString, piece);
        QFETCH(QString, language);
        QFETCH(QString, query);
        QCOMPARE(VoicePlayer::pieceUrl(QStringLiteral("https://tts.example:8443/"), piece, language),
                 QStringLiteral("https://tts.example:8443/translate_tts?") + query);
    }

    void playsThePiecesInOrder()
    {
        QList<int> order{500, 1000, 1500};
        server.setHandler([this, &order](const FakeHttpRequest &request) {
            if (request.path != "/translate_tts" || order.isEmpty())
                return FakeHttpReply::text("", 404);
            return wav(order.takeFirst());
        });
        const QString text = QString(100, QLatin1Char('x')) + QString::fromUtf8("中文 ") +
                             QString(95, QLatin1Char('y')) + QStringLiteral("z b");
        RecordedSpeakerChunks heard;
        AudioSpeaker speaker(nullptr);
        speaker.setCallback(&heard);
        QVERIFY(captureRunning(&speaker, heard));
        LogCapture log;
        const int before = server.requestCount();
        const std::shared_ptr<Outcome> outcome =
            speakOnWorker(text, QStringLiteral("zh-CN"), QStringLiteral("dialogbtn"));
        QTRY_VERIFY_WITH_TIMEOUT(outcome->done, 60000);
        speaker.stop();
        QTRY_VERIFY_WITH_TIMEOUT(!speaker.hasCaptureRun(), 15000);

        QCOMPARE(outcome->received(), (QList<QPair<int, QString>>{{1, QStringLiteral("语音播报完成")}}));
        QCOMPARE(server.requestCount() - before, 3);
        const QStringList pieces = VoicePlayer::pieces(text);
        for (int i = 0; i < 3; ++i) {
            const FakeHttpRequest request = server.requests().at(before + i);
            QCOMPARE(request.path, QByteArray("/translate_tts"));
            QCOMPARE(request.queryItems().queryItemValue(QStringLiteral("txt"), QUrl::FullyDecoded),
                     pieces.at(i));
            QCOMPARE(request.queryItems().queryItemValue(QStringLiteral("language")),
                     QStringLiteral("zh-CN"));
        }
        const QList<int> tones = tonesHeard(heard.joined(), {500, 1000, 1500});
        QVERIFY2(tones == (QList<int>{500, 1000, 1500}),
                 qPrintable(heardAndLogged(heard.joined(), {500, 1000, 1500}, log)));
        // The log shows the pieces' numbers, never their text or address.
        QCOMPARE(log.linesWith(QStringLiteral("palyVoice : ")).size(), 3);
        for (const QString &line : log.lines()) {
            QVERIFY2(!line.contains(QStringLiteral("txt=")) && !line.contains(QStringLiteral("xxxx")) &&
                         !line.contains(QStringLiteral("z b")),
                     qPrintable(line));
        }
    }

    void speaksWhatTheServiceSays()
    {
        if (!espeakAvailable())
            QSKIP("needs espeak-ng");
        // A service that speaks each piece with espeak-ng in the language asked for.
        server.setHandler([this](const FakeHttpRequest &request) {
            const QUrlQuery query = request.queryItems();
            const QString wavPath = files.filePath(QStringLiteral("spoken.wav"));
            bool ok = false;
            runTool(QStringLiteral("espeak-ng"),
                    {QStringLiteral("-v"), query.queryItemValue(QStringLiteral("language")),
                     QStringLiteral("-w"), wavPath,
                     query.queryItemValue(QStringLiteral("txt"), QUrl::FullyDecoded)},
                    &ok);
            QFile file(wavPath);
            if (!ok || !file.open(QIODevice::ReadOnly))
                return FakeHttpReply::text("", 500);
            return FakeHttpReply::text(file.readAll()).withHeader("Content-Type", "audio/wav");
        });
        RecordedSpeakerChunks heard;
        AudioSpeaker speaker(nullptr);
        speaker.setCallback(&heard);
        QVERIFY(captureRunning(&speaker, heard));
        const std::shared_ptr<Outcome> outcome = speakOnWorker(
            QStringLiteral("The meeting starts now."), QStringLiteral("en"), QStringLiteral("spoken"));
        QTRY_VERIFY_WITH_TIMEOUT(outcome->done, 60000);
        speaker.stop();
        QTRY_VERIFY_WITH_TIMEOUT(!speaker.hasCaptureRun(), 15000);
        QCOMPARE(outcome->received(), (QList<QPair<int, QString>>{{1, QStringLiteral("语音播报完成")}}));
        QCOMPARE(server.lastRequest().queryItems().queryItemValue(QStringLiteral("txt"), QUrl::FullyDecoded),
                 QStringLiteral("The meeting starts now."));
        // The speech reached the output: its loudest tenth of a second is well above silence.
        const QByteArray pcm = heard.joined();
        double loudest = -200.0;
        for (int offset = 0; offset + 3200 <= pcm.size(); offset += 3200)
            loudest = qMax(loudest, rmsDb(pcm.mid(offset, 3200)));
        QVERIFY2(loudest > -30.0, qPrintable(QString::number(loudest)));
    }

    void stopEndsThePlaybackUnderItsKey()
    {
        const QByteArray longTone = toneWav(1000, 20);
        QVERIFY(!longTone.isEmpty());
        server.setHandler([&longTone](const FakeHttpRequest &) {
            return FakeHttpReply::text(longTone).withHeader("Content-Type", "audio/wav");
        });
        // The stream counted below must be this playback's, not an earlier one's on its way out.
        QTRY_COMPARE_WITH_TIMEOUT(pulse.playingStreams(), 0, 15000);
        const int before = server.requestCount();
        LogCapture log;
        const std::shared_ptr<Outcome> outcome =
            speakOnWorker(QString(250, QLatin1Char('s')), QStringLiteral("en"),
                          QStringLiteral("Dialog"
                                         "btnPlay"));
        // Stopped while it plays, not while the sink probes the server.
        QTRY_COMPARE_WITH_TIMEOUT(pulse.uncorkedStreams(), 1, 15000);
        VoicePlayer::instance()->stop(QStringLiteral("unknown"));
        QVERIFY(log.linesWith(QStringLiteral("SetVoicePlayStop")).isEmpty());
        VoicePlayer::instance()->stop(QStringLiteral("DialogbtnPlay"));
        QTRY_VERIFY_WITH_TIMEOUT(outcome->done, 15000);
        QVERIFY2(server.requestCount() - before == 1,
                 qPrintable(log.linesWith(QStringLiteral("palyVoice")).join(QStringLiteral(" | "))));
        QCOMPARE(outcome->received(), (QList<QPair<int, QString>>{{1, QStringLiteral("语音播报完成")}}));
        QCOMPARE(log.linesWith(QStringLiteral("DialogbtnPlay SetVoicePlayStop is delivered")).size(), 1);
        QTRY_COMPARE_WITH_TIMEOUT(pulse.playingStreams(), 0, 15000);
        // The key is gone with its playback.
        log.clear();
        VoicePlayer::instance()->stop(QStringLiteral("DialogbtnPlay"));
        QVERIFY(log.lines().isEmpty());
    }

    void reportsFailureWhenNothingPlayed_data()
    {
        QTest::addColumn<QString>("reason");
        QTest::newRow("unreachable") << "unreachable";
        QTest::newRow("held past the time-out") << "held";
        QTest::newRow("not audio") << "not audio";
        QTest::newRow("not an address") << "address";
    }

    void reportsFailureWhenNothingPlayed()
    {
        QFETCH(QString, reason);
        AppConfig &config = Configurations::get()->appConfig;
        const AppConfig saved = config;
        if (reason == QLatin1String("unreachable")) {
            QTcpServer closed;
            QVERIFY(closed.listen(QHostAddress::LocalHost));
            config.ttsServer = QStringLiteral("http://127.0.0.1:%1").arg(closed.serverPort());
            closed.close();
        } else if (reason == QLatin1String("held")) {
            config.ttsPieceTimeoutMs = 300;
            server.setHandler([](const FakeHttpRequest &) { return FakeHttpReply::held(); });
        } else if (reason == QLatin1String("not audio")) {
            server.setHandler([](const FakeHttpRequest &) { return FakeHttpReply::text("no audio here"); });
        } else {
            config.ttsServer = QStringLiteral("file:///etc");
        }
        const std::shared_ptr<Outcome> outcome =
            speakOnWorker(QStringLiteral("hello"), QStringLiteral("en"), QStringLiteral("k"));
        QTRY_VERIFY_WITH_TIMEOUT(outcome->done, 30000);
        config = saved;
        server.releaseHeld();
        QCOMPARE(outcome->received(), (QList<QPair<int, QString>>{{0, QStringLiteral("语音播报失败")}}));
    }
};

KELVARIN_TEST_MAIN(TestVoicePlayer)
#include "tst_app_voiceplayer.moc"
