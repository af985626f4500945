// The voice test window: texts, meter, pane, results and metrics, engine status, the daily log,
// playback and every way the window ends.
#include "FakeAsrEngine.h"
#include "PulseAudioServer.h"
#include "RunEnv.h"
#include "TestMain.h"
#include "config/Configurations.h"
#include "form/tester/VoiceTestDialog.h"
#include "qui/Toast.h"
#include "util/AppHelper.h"

#include <QFrame>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QTextBlock>
#include <QTextEdit>
#include <QTimer>

using namespace KelvarinTest;

Q_DECLARE_METATYPE(IAsrEngine::AsrEngineState)

namespace {

qint64 g_now = 1000;

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
}

AsrResult interim(const QString &text)
{
    AsrResult result;
    result.text = text;
    return result;
}

AsrResult final(const QString &text)
{
    AsrResult result;
    result.finishText = text;
    result.isCorrectFinish = true;
    return result;
}

void report(VoiceTestDialog &dialog, IAsrEngine::AsrEngineState state, bool connected, const QString &message)
{
    QVERIFY(QMetaObject::invokeMethod(&dialog, "onEngineStateCheckCompleted", Qt::DirectConnection,
                                      Q_ARG(IAsrEngine::AsrEngineState, state), Q_ARG(bool, connected),
                                      Q_ARG(QString, message)));
}

// The format of the first document fragment that contains text.
QTextCharFormat formatOf(QTextDocument *document, const QString &text)
{
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it)
            if (it.fragment().text().contains(text))
                return it.fragment().charFormat();
    qFatal("no fragment with %s", qPrintable(text));
    return {};
}

enum class Colour
{
    None,
    Green,
    Yellow,
    Red
};

Colour classify(QRgb pixel)
{
    const int r = qRed(pixel), g = qGreen(pixel), b = qBlue(pixel);
    if (r < 90 && g < 90 && b < 90)
        return Colour::None;
    if (r < 120 && g > 150)
        return Colour::Green;
    if (r > 200 && g > 150 && b < 120)
        return Colour::Yellow;
    if (r > 180 && g < 120)
        return Colour::Red;
    qFatal("unexpected colour %d %d %d", r, g, b);
    return Colour::None;
}

} // namespace

Q_DECLARE_METATYPE(Colour)

class TestVoiceTestDialog : public QObject
{
    Q_OBJECT

    PulseAudioServer m_pulse;

    static QString logPath()
    {
        return AppHelper::GetAppDataPath() + QStringLiteral("/log/voice_test/voice_test_") +
               QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(".log");
    }

private slots:
    void initTestCase()
    {
        IAsrEngine::registerMetaTypes();
        VoiceTestDialog::setClock([] { return g_now; });
        // Qt Multimedia binds to the sound server it finds first: the private one, before any player.
        qunsetenv("PULSE_SERVER");
        if (PulseAudioServer::available())
            QVERIFY2(m_pulse.start(), qPrintable(m_pulse.errorText()));
    }

    void init()
    {
        g_now += 100000;
        VoiceTestDialog::setClock([] { return g_now; });
        Configurations::get()->appConfig.language = QStringLiteral("zh-CN");
        Configurations::get()->appConfig.proxyList.clear();
        Configurations::get()->appConfig.proxyServer.clear();
        Configurations::get()->appConfig.customProxyServer.clear();
    }

    void texts_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("title");
        QTest::newRow("zh-CN") << "zh-CN" << 0 << "语音测试 - 系统麦克风 (AudioType) - 当前分贝: 0 dB";
        QTest::newRow("ZH-TW") << "ZH-TW" << 0 << "语音测试 - 系统麦克风 (AudioType) - 当前分贝: 0 dB";
        QTest::newRow("en-US") << "en-US" << 0
                               << "Voice Test - System Microphone (AudioType) - Current dB: 0 dB";
        QTest::newRow("file") << "zh-CN" << 2 << "语音测试 - 文件数据 (FileDataType) - 当前分贝: 0 dB";
        QTest::newRow("unknown zh") << "zh-CN" << 3 << "语音测试 - 未知类型 - 当前分贝: 0 dB";
        QTest::newRow("unknown en") << "en-US" << 7 << "Voice Test - Unknown Type - Current dB: 0 dB";
    }
    void texts()
    {
        QFETCH(QString, language);
        QFETCH(int, type);
        QFETCH(QString, title);
        Configurations::get()->appConfig.language = language;
        VoiceTestDialog dialog;
        dialog.setAudioType(type);
        QCOMPARE(dialog.windowTitle(), title);
        QCOMPARE(VoiceTestDialog::uiText(QStringLiteral("no_such_key")), QStringLiteral("no_such_key"));
        QCOMPARE(VoiceTestDialog::voiceTestTextKeys().size(), 67);
        QCOMPARE(VoiceTestDialog::voiceTestTexts().size(), 67);
        // A new window shows the fixed "Not Connected" in red until the first report.
        const QString statusFormat =
            language.startsWith("zh", Qt::CaseInsensitive) ? "引擎状态: %1" : "Engine Status: %1";
        QCOMPARE(dialog.engineStatusLabel()->text(), statusFormat.arg("Not Connected"));
        QCOMPARE(dialog.engineStatusLabel()->styleSheet(), QStringLiteral("QLabel { color: red; }"));
    }

    void meter_data()
    {
        QTest::addColumn<int>("db");
        QTest::addColumn<Colour>("colour");
        QTest::addColumn<int>("height");
        QTest::newRow("30") << 30 << Colour::None << 0;
        QTest::newRow("47") << 47 << Colour::Green << 34;
        QTest::newRow("48") << 48 << Colour::Yellow << 36;
        QTest::newRow("72") << 72 << Colour::Red << 84;
        QTest::newRow("90") << 90 << Colour::Red << 120;
    }
    void meter()
    {
        QFETCH(int, db);
        QFETCH(Colour, colour);
        QFETCH(int, height);
        VoiceTestDialog dialog;
        dialog.volumeFrame()->setFixedSize(300, 120);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QCOMPARE(dialog.volumeFrame()->width(), 300);
        dialog.recordingVolume(db);
        QCOMPARE(dialog.currentDb(), db);
        const QImage image = dialog.volumeFrame()->grab().toImage();
        // One bar, centred: x = (300 - 4) / 2.
        const int x = 148 + 2;
        QCOMPARE(classify(image.pixel(x, 119 - 4)), colour);
        if (height > 8) {
            QCOMPARE(classify(image.pixel(x, 120 - height + 3)), colour);
            if (height < 120)
                QCOMPARE(classify(image.pixel(x, 120 - height - 4)), Colour::None);
        }
        QCOMPARE(classify(image.pixel(x + 4, 119 - 4)), Colour::None);
    }

    void meterThrottleAndHistory()
    {
        VoiceTestDialog dialog;
        dialog.volumeFrame()->setFixedSize(300, 120);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        dialog.setAudioType(2);
        dialog.recordingVolume(50);
        g_now += 10;
        dialog.recordingVolume(60); // 10 ms after the last accepted one: dropped
        QCOMPARE(dialog.currentDb(), 50);
        QCOMPARE(dialog.volumeHistory().size(), 1);
        QCOMPARE(dialog.windowTitle(),
                 QStringLiteral("语音测试 - 文件数据 (FileDataType) - 当前分贝: 50 dB"));
        g_now += 10;
        dialog.recordingVolume(61); // 20 ms after the last accepted one
        QCOMPARE(dialog.currentDb(), 61);
        QCOMPARE(dialog.windowTitle(),
                 QStringLiteral("语音测试 - 文件数据 (FileDataType) - 当前分贝: 61 dB"));
        for (int i = 0; i < 70; ++i) {
            g_now += 20;
            dialog.recordingVolume(90);
        }
        QCOMPARE(dialog.volumeHistory().size(), 50);
        const QImage image = dialog.volumeFrame()->grab().toImage();
        QCOMPARE(classify(image.pixel(0, 60)), Colour::None);
        QCOMPARE(classify(image.pixel(3, 60)), Colour::Red);   // first bar at x = 1
        QCOMPARE(classify(image.pixel(297, 60)), Colour::Red); // last bar ends at x = 298
        QCOMPARE(classify(image.pixel(299, 60)), Colour::None);
    }

    void paneFormats()
    {
        VoiceTestDialog dialog;
        const QString text = QStringLiteral("[12:00:00.000] 你好 [确定结果: +5 ms]\n"
                                            "[12:00:00.001] plain words\n"
                                            "no stamp here\n\n"
                                            "[12:00:00.002] 首次 [首次确定结果: 9 ms]");
        dialog.renderRecognitionText(text);
        QTextDocument *document = dialog.recognizedTextEdit()->document();
        const QTextCharFormat time = formatOf(document, "[12:00:00.000] ");
        QVERIFY(time.fontItalic());
        QCOMPARE(time.foreground().color(), QColor("#888888"));
        const QTextCharFormat result = formatOf(document, "你好");
        QCOMPARE(result.foreground().color(), QColor("#2E8B57"));
        QCOMPARE(result.fontWeight(), 50);
        const QTextCharFormat tag = formatOf(document, "[确定结果: +5 ms]");
        QCOMPARE(tag.foreground().color(), QColor("#FF5722"));
        QCOMPARE(tag.fontWeight(), int(QFont::Bold));
        QCOMPARE(formatOf(document, "[首次确定结果: 9 ms]").foreground().color(), QColor("#FF5722"));
        QCOMPARE(formatOf(document, "plain words").foreground().color(), QColor("#333333"));
        QVERIFY(!formatOf(document, "plain words").fontItalic());
        QCOMPARE(formatOf(document, "no stamp here").foreground().color(), QColor("#333333"));
        QCOMPARE(formatOf(document, "系统信息").foreground().color(), QColor("#1E88E5"));
        QVERIFY(!document->toPlainText().contains("\n\n\n"));

        QStringList lines;
        for (int i = 0; i < 60; ++i)
            lines << QStringLiteral("L%1").arg(i);
        dialog.renderRecognitionText(lines.join('\n'));
        QStringList shown;
        for (const QString &line : document->toPlainText().split('\n'))
            if (line.startsWith('L'))
                shown << line;
        QCOMPARE(shown.size(), 50);
        QCOMPARE(shown.first(), QStringLiteral("L10"));
        QCOMPARE(shown.last(), QStringLiteral("L59"));
    }

    void resultsAndMetrics()
    {
        QFile::remove(logPath());
        VoiceTestDialog dialog;
        const QByteArray header = readAll(logPath());
        QVERIFY(header.startsWith("\xEF\xBB\xBF===== 语音识别测试日志 "));
        QCOMPARE(header.count('\n'), 4);
        QVERIFY(header.endsWith("===========================\n\n"));

        FakeAsrEngine engine(QStringLiteral("ws://127.0.0.1:9/"));
        dialog.setAsrEngine(&engine);
        QVERIFY(engine.stateCheckEnabled());
        QCOMPARE(engine.stateCheckInterval(), 1000);
        g_now += 30;
        report(dialog, IAsrEngine::Connected, true, "ok");
        QCOMPARE(dialog.engineConnectTimeMs(), 30);

        // Three interim results 10 ms apart: shown, logged only, shown; all counted.
        g_now += 10;
        dialog.onAsrResult(interim("a"));
        g_now += 10;
        dialog.onAsrResult(interim("ab"));
        g_now += 10;
        dialog.onAsrResult(interim("abcd"));
        QCOMPARE(dialog.recognitionCount(), 3);
        QCOMPARE(dialog.recognizedText().split('\n').size(), 2);
        QVERIFY(dialog.recognizedText().endsWith("] abcd"));
        QCOMPARE(dialog.firstTextTimeMs(), 40);
        // An empty text is neither logged nor counted.
        dialog.onAsrResult(final(QString()));
        QCOMPARE(dialog.recognitionCount(), 3);

        g_now += 100;
        dialog.onAsrResult(final("first"));
        g_now += 250;
        dialog.onAsrResult(final("second"));
        QCOMPARE(dialog.firstFinalTimeMs(), 160);
        QCOMPARE(dialog.maxFinalIntervalMs(), 250);
        const QStringList lines = dialog.recognizedText().split('\n');
        QVERIFY(lines.at(2).endsWith("] first [首次确定结果: 160 ms]"));
        QVERIFY(lines.at(3).endsWith("] second [确定结果: +250 ms]"));
        QTRY_VERIFY(dialog.recognizedTextEdit()->toPlainText().contains("second [确定结果: +250 ms]"));

        const QString log = QString::fromUtf8(readAll(logPath()));
        QVERIFY(log.contains(QRegularExpression("\n\n\\[[-0-9: .]+\\] 引擎连接成功 - 连接耗时: 30 ms\n")));
        QVERIFY(log.contains(
            QRegularExpression("第1次识别 - 识别耗时: 40 ms - 内容: a\n------性能指标------\n"
                               "引擎连接耗时: 30 ms\n首次出字耗时: 40 ms\n-------------------\n")));
        QVERIFY(log.contains("第2次识别 - 识别耗时: 50 ms - 内容: ab\n"));
        QVERIFY(log.contains("第3次识别 - 识别耗时: 60 ms - 内容: abcd\n"));
        QVERIFY(log.contains("第4次识别 - 识别耗时: 160 ms - [首次确定结果: 160 ms] 内容: first\n"
                             "首次确定结果耗时: 160 ms\n-------------------\n"));
        QVERIFY(log.contains("第5次识别 - 识别耗时: 410 ms - [确定结果: +250 ms] 内容: second\n"));
        QCOMPARE(log.count("次识别"), 5);
    }

    void statusLevels_data()
    {
        QTest::addColumn<bool>("before");
        QTest::addColumn<int>("state");
        QTest::addColumn<bool>("connected");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("level");
        QTest::newRow("error state") << false << int(IAsrEngine::Error) << false << "x"
                                     << "ERROR";
        QTest::newRow("error while up") << true << int(IAsrEngine::Error) << true << "x"
                                        << "ERROR";
        QTest::newRow("lost") << true << int(IAsrEngine::Disconnected) << false << "bye"
                              << "WARN";
        QTest::newRow("gained") << false << int(IAsrEngine::Connected) << true << "hi"
                                << "INFO";
        QTest::newRow("ERROR word") << false << int(IAsrEngine::Disconnected) << false << "Socket ERROR here"
                                    << "ERROR";
        QTest::newRow("失败") << false << int(IAsrEngine::Disconnected) << false << "连接失败"
                              << "ERROR";
        QTest::newRow("异常") << true << int(IAsrEngine::Connected) << true << "网络异常"
                              << "ERROR";
        QTest::newRow("table text") << true << int(IAsrEngine::Connected) << true << "有错误"
                                    << "ERROR";
        QTest::newRow("failed") << false << int(IAsrEngine::Disconnected) << false << "connect failed"
                                << "";
        QTest::newRow("unchanged") << true << int(IAsrEngine::Connected) << true << "fine"
                                   << "";
    }
    void statusLevels()
    {
        QFETCH(bool, before);
        QFETCH(int, state);
        QFETCH(bool, connected);
        QFETCH(QString, message);
        QFETCH(QString, level);
        VoiceTestDialog dialog;
        if (before)
            report(dialog, IAsrEngine::Connected, true, "up");
        QCOMPARE(dialog.engineConnected(), before);
        const int size = readAll(logPath()).size();
        report(dialog, IAsrEngine::AsrEngineState(state), connected, message);
        const QString added = QString::fromUtf8(readAll(logPath()).mid(size));
        if (level.isEmpty()) {
            QCOMPARE(added, QString());
        } else {
            const QString stateText =
                state == IAsrEngine::Error ? "错误" : (state == IAsrEngine::Connected ? "已连接" : "已断开");
            const QRegularExpression entry(
                QStringLiteral("^\\[\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3}\\] \\[%1\\] 引擎状态 "
                               "- 引擎状态: %2, 已连接: %3, 内容: %4\n$")
                    .arg(level, stateText, connected ? "已连接" : "已断开",
                         QRegularExpression::escape(message)));
            QVERIFY2(entry.match(added).hasMatch(), qPrintable(added));
        }
        QCOMPARE(dialog.engineConnected(), connected);
        QCOMPARE(dialog.engineStatusText(), message);
    }

    void proxiesAreMasked()
    {
        AppConfig &config = Configurations::get()->appConfig;
        config.proxyList = QStringLiteral("10.1.2.3:8080; proxy.corp.example:3128 ;;");
        config.proxyServer = QStringLiteral("192.0.2.7:9199");
        config.customProxyServer = QStringLiteral("custom.example:8000:bob:s3cretpw");
        VoiceTestDialog dialog;
        const int size = readAll(logPath()).size();
        report(dialog, IAsrEngine::Error, false,
               "via 10.1.2.3:8080, proxy.corp.example:3128, 192.0.2.7:9199, custom.example:8000 (s3cretpw) "
               "to wss://user:pw@asr.example/v1?token=abc failed");
        const QString added = QString::fromUtf8(readAll(logPath()).mid(size));
        for (const char *secret :
             {"10.1.2.3", "proxy.corp", "192.0.2.7", "custom.example", "s3cretpw", "user:pw", "token=abc"}) {
            QVERIFY2(!added.contains(secret), secret);
            QVERIFY2(!dialog.engineStatusText().contains(secret), secret);
        }
        QCOMPARE(added.count(" ProxyServer "), 5);
        QVERIFY(added.contains("asr.example/v1?***"));
    }

    void deferredLabelRefresh()
    {
        VoiceTestDialog dialog;
        FakeAsrEngine engine(QStringLiteral("ws://127.0.0.1:9/"));
        g_now += 200;
        dialog.setAsrEngine(&engine);
        g_now += 30;
        report(dialog, IAsrEngine::Connected, true, "ok");
        QCOMPARE(dialog.engineStatusLabel()->text(), QStringLiteral("引擎状态: ok | 连接耗时: 30 ms"));
        QCOMPARE(dialog.engineStatusLabel()->styleSheet(), QStringLiteral("QLabel { color: green; }"));
        g_now += 40;
        dialog.stopAsr();
        QVERIFY(!engine.stateCheckEnabled());
        QVERIFY(dialog.engineStatusLabel()->text().startsWith("引擎状态: ok"));
        QCOMPARE(dialog.engineStatusLabel()->styleSheet(), QStringLiteral("QLabel { color: black; }"));
        // The stopped text is applied when the 100 ms end.
        QVERIFY(dialog.labelRefreshTimer()->isActive());
        QCOMPARE(dialog.labelRefreshTimer()->interval(), 61);
        g_now += 61;
        QTRY_VERIFY(dialog.engineStatusLabel()->text().startsWith("引擎状态: ASR已停止 | 连接耗时: 30 ms"));
        QCOMPARE(dialog.engineStatusLabel()->styleSheet(), QStringLiteral("QLabel { color: black; }"));
        QTRY_VERIFY(dialog.recognizedText().endsWith("] ASR引擎已停止"));
    }

    void closing_data()
    {
        QTest::addColumn<bool>("closeButton");
        QTest::newRow("frame") << false;
        QTest::newRow("close button") << true;
    }
    void closing()
    {
        QFETCH(bool, closeButton);
        QPointer<VoiceTestDialog> dialog = new VoiceTestDialog;
        QCOMPARE(RunEnv::voiceTestDialog, dialog.data());
        QSignalSpy finished(dialog.data(), &QDialog::finished);
        dialog->show();
        FakeAsrEngine engine(QStringLiteral("ws://127.0.0.1:9/"));
        dialog->setAsrEngine(&engine);
        QVERIFY(engine.stateCheckEnabled());
        if (closeButton)
            dialog->closeButton()->click();
        else
            dialog->close();
        QVERIFY(!engine.stateCheckEnabled());
        QCOMPARE(finished.size(), 1);
        QTRY_VERIFY(dialog.isNull());
        QVERIFY(!RunEnv::voiceTestDialog);
        const QString log = QString::fromUtf8(readAll(logPath()));
        QVERIFY(
            QRegularExpression("\\[[-0-9: .]+\\] \\[INFO\\] 语音测试对话框已关闭\n$").match(log).hasMatch());
        QCOMPARE(log.count("语音测试对话框已关闭"), log.count("语音测试对话框已关闭\n"));
        // Reports of the engine no longer reach anything.
        emit engine.stateCheckCompleted(IAsrEngine::Error, false, "late");
    }

    void repairLogEncoding_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("no mark, invalid UTF-8 kept") << QByteArray("abc\xff\xfe\xe4\xb8\nz")
                                                     << QByteArray("\xEF\xBB\xBF"
                                                                   "abc\xff\xfe\xe4\xb8\nz");
        QTest::newRow("two bytes") << QByteArray("ab")
                                   << QByteArray("\xEF\xBB\xBF"
                                                 "ab");
        QTest::newRow("empty") << QByteArray() << QByteArray("\xEF\xBB\xBF");
        QTest::newRow("marked") << QByteArray("\xEF\xBB\xBF"
                                              "x\xff")
                                << QByteArray("\xEF\xBB\xBF"
                                              "x\xff");
    }
    void repairLogEncoding()
    {
        QFETCH(QByteArray, content);
        QFETCH(QByteArray, expected);
        VoiceTestDialog dialog;
        const QString path = homeDir() + QStringLiteral("/repair.log");
        writeFile(path, content);
        dialog.repairLogEncoding(path);
        QCOMPARE(readAll(path), expected);
    }

    void playback()
    {
        if (!m_pulse.isRunning())
            QSKIP("needs pulseaudio");
        VoiceTestDialog dialog;
        QSignalSpy tips(Toast::instance(), &Toast::tipRequested);
        // Only the suffix changes, not a ".pcm" inside the folder name.
        const QString pcm = dialog.audioDirPath() + QStringLiteral("/take.pcm.d/rec.pcm");
        QByteArray samples;
        for (int i = 0; i < 16000; ++i) {
            const qint16 value = qint16(8000 * std::sin(i * 0.1));
            samples.append(reinterpret_cast<const char *>(&value), 2);
        }
        writeFile(pcm, samples);
        dialog.setPcmFilePath(pcm);
        dialog.playButton()->setEnabled(true);
        bool played = false;
        connect(
            dialog.mediaPlayer(), &QMediaPlayer::stateChanged, this,
            [&played](QMediaPlayer::State state) { played = played || state == QMediaPlayer::PlayingState; });
        dialog.playButton()->click();
        const QString wav = dialog.audioDirPath() + QStringLiteral("/take.pcm.d/rec.wav");
        QCOMPARE(dialog.wavFilePath(), wav);
        QVERIFY(!dialog.playButton()->isEnabled());
        QTRY_VERIFY_WITH_TIMEOUT(played, 20000);
        QVERIFY2(tips.isEmpty(), tips.isEmpty() ? "" : qPrintable(tips.first().at(1).toString()));
        QProcess sox;
        sox.start(QStringLiteral("sox"),
                  {wav, QStringLiteral("-t"), QStringLiteral("raw"), QStringLiteral("-")});
        QVERIFY(sox.waitForFinished(20000));
        QCOMPARE(sox.exitCode(), 0);
        QCOMPARE(sox.readAllStandardOutput(), samples);
        QTRY_VERIFY_WITH_TIMEOUT(dialog.playButton()->isEnabled(), 20000);
    }

    void emptyPcmFails()
    {
        VoiceTestDialog dialog;
        QSignalSpy tips(Toast::instance(), &Toast::tipRequested);
        const QString pcm = dialog.audioDirPath() + QStringLiteral("/empty.pcm");
        writeFile(pcm, QByteArray());
        dialog.setPcmFilePath(pcm);
        dialog.on_playButton_clicked();
        QCOMPARE(tips.size(), 2);
        QCOMPARE(tips.at(0).at(1).toString(), QStringLiteral("PCM转WAV失败！"));
        QCOMPARE(tips.at(1).at(1).toString(), QStringLiteral("PCM转WAV失败！"));
        QCOMPARE(dialog.mediaPlayer()->state(), QMediaPlayer::StoppedState);
        // No dump, no path: one tip.
        VoiceTestDialog other;
        tips.clear();
        other.on_playButton_clicked();
        QCOMPARE(tips.size(), 1);
        QCOMPARE(tips.at(0).at(1).toString(), QStringLiteral("没有可用的录音文件！"));
    }
};

KELVARIN_TEST_MAIN(TestVoiceTestDialog)
#include "tst_app_voice_test_dialog.moc"
