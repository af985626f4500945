// The meeting float ball: its reports to the meeting page, the transcript box, the clock, the
// power and window buttons, and its two small widgets.
#include "FakeMainWindow.h"
#include "LogCapture.h"
#include "RunEnv.h"
#include "TestMain.h"
#include "config/MicrophoneNames.h"
#include "config/MouseSetting.h"
#include "device/DeviceContext.h"
#include "device/DeviceHardwareInfo.h"
#include "form/floating/DoubleSubtitleWidget.h"
#include "form/floating/FloatBall.h"
#include "form/floating/RecordLabel.h"
#include "form/floating/TextWidget.h"
#include "logic/businessLogic/FunctionImpl.h"
#include "logic/businessLogic/SpeakerFuncImpl.h"
#include "qui/Toast.h"
#include "util/AppHelper.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTextEdit>
#include <QTimer>
#include <QtTest>

#include <memory>

using namespace KelvarinTest;

namespace {

// A dispatcher that records the requests it gets.
class RecordingDispatcher : public FunctionImpl
{
    Q_OBJECT
public:
    using FunctionImpl::FunctionImpl;
    void invokeFunction(KelvarinActionType type, KelvarinFunctionFlags flags, const QString &msg) override
    {
        calls << QStringLiteral("%1/%2/%3").arg(int(type)).arg(int(flags)).arg(msg);
    }
    QStringList calls;
};

// The page reports among the window's calls, as (status, record).
QList<QPair<int, QJsonObject>> reports(const FakeMainWindow &window)
{
    QList<QPair<int, QJsonObject>> list;
    const QString prefix = QStringLiteral("changeMeetingWebViewStatus ");
    for (const QString &call : window.calls) {
        if (!call.startsWith(prefix))
            continue;
        const QString rest = call.mid(prefix.size());
        const int blank = rest.indexOf(QLatin1Char(' '));
        const QString json = rest.mid(blank + 1);
        const QJsonObject record = QJsonDocument::fromJson(json.toUtf8()).object();
        // Compact JSON, as Qt writes it.
        if (QString::fromUtf8(QJsonDocument(record).toJson(QJsonDocument::Compact)) != json)
            return {};
        list << qMakePair(rest.left(blank).toInt(), record);
    }
    return list;
}

} // namespace

class FloatBallTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<FakeMainWindow> m_window;

private slots:
    void initTestCase() { DeviceEnums::registerMetaTypes(); }

    void init()
    {
        m_window = std::make_unique<FakeMainWindow>();
        AppHelper::getInstance()->setMainWindowObject(m_window.get());
    }

    void cleanup()
    {
        AppHelper::getInstance()->setMainWindowObject(nullptr);
        m_window.reset();
        RunEnv::currentDevice = nullptr;
        FloatBall::setClock({});
    }

    // Start, two texts, stop and the loaded recording reach the page, each as its own record.
    void meetingReports()
    {
        FloatBall ball;
        QVERIFY(m_window->isHidden());
        ball.startMeeting(1700000000, QStringLiteral("12月1日的会议"));
        QVERIFY(m_window->isVisible());
        QVERIFY(ball.isVisible());
        QCOMPARE(ball.clockTimer()->interval(), 1000);
        QVERIFY(ball.clockTimer()->isActive());
        QCOMPARE(ball.textWidget()->titleLabel()->text(), QStringLiteral("12月1日的会议"));
        QVERIFY(ball.textWidget()->isHidden());

        ball.onMeetingText(QStringLiteral("first sentence. "));
        ball.onMeetingText(QStringLiteral("second sentence."));
        QCOMPARE(ball.textWidget()->textEdit()->toPlainText(),
                 QStringLiteral("first sentence. second sentence."));
        LogCapture log;
        ball.stopMeeting();
        QVERIFY(!ball.clockTimer()->isActive());
        QVERIFY(ball.isHidden());
        QVERIFY(ball.textWidget()->isHidden());
        QCOMPARE(ball.textWidget()->textEdit()->toPlainText(), QString());
        // The log keeps the meeting's words out.
        const QStringList stopLines = log.linesWith(QStringLiteral("FloatBall::stopMeeting"));
        QCOMPARE(stopLines.size(), 1);
        QVERIFY(!stopLines.first().contains(QStringLiteral("second sentence")));
        QVERIFY(!stopLines.first().contains(QStringLiteral("content")));

        ball.loadMeetingRecord(QStringLiteral("/rec/m.wav"), QStringLiteral("srv-9"), 42);
        QCOMPARE(ball.waveFilePath(), QStringLiteral("/rec/m.wav"));

        const QList<QPair<int, QJsonObject>> got = reports(*m_window);
        QCOMPARE(got.size(), 5);
        const QJsonObject start{{"filePath", ""}, {"title", "12月1日的会议"}, {"content", ""}, {"id", ""},
                                {"duration", 0},  {"timestamp", 1700000000},  {"status", 0}};
        QCOMPARE(got.at(0).first, 0);
        QCOMPARE(got.at(0).second, start);
        QJsonObject text = start;
        text["status"] = 1;
        text["content"] = "first sentence. ";
        QCOMPARE(got.at(1), qMakePair(1, text));
        text["content"] = "second sentence.";
        QCOMPARE(got.at(2), qMakePair(1, text));
        QJsonObject stopped = text;
        stopped["status"] = 2;
        QCOMPARE(got.at(3), qMakePair(2, stopped));
        QJsonObject loaded = stopped;
        loaded["status"] = 3;
        loaded["filePath"] = "/rec/m.wav";
        loaded["id"] = "srv-9";
        loaded["duration"] = 42;
        QCOMPARE(got.at(4), qMakePair(3, loaded));
    }

    // A new meeting starts from a clean record.
    void secondMeetingStartsClean()
    {
        FloatBall ball;
        ball.startMeeting(100, QStringLiteral("a"));
        ball.onMeetingText(QStringLiteral("x"));
        ball.stopMeeting();
        ball.loadMeetingRecord(QStringLiteral("f"), QStringLiteral("c"), 1);
        ball.startMeeting(200, QStringLiteral("b"));
        MeetingRecordInfo fresh;
        fresh.title = QStringLiteral("b");
        fresh.timestamp = 200;
        fresh.status = 0;
        QCOMPARE(ball.record().toJson(), fresh.toJson());
    }

    void elapsedText_data()
    {
        QTest::addColumn<qint64>("seconds");
        QTest::addColumn<QString>("text");
        QTest::newRow("start") << qint64(0) << "00:00:00";
        QTest::newRow("hour, minutes, seconds") << qint64(3725) << "01:02:05";
        QTest::newRow("last second of a day") << qint64(86399) << "23:59:59";
        QTest::newRow("past a day") << qint64(86401) << "24:00:01";
        QTest::newRow("hundred hours") << qint64(360000) << "100:00:00";
        QTest::newRow("start in the future") << qint64(-5) << "00:00:00";
    }

    void elapsedText()
    {
        QFETCH(qint64, seconds);
        QTEST(FloatBall::elapsedText(seconds), "text");
    }

    // Each second of the test clock: the label's time, and the dot flips.
    void clockLabel()
    {
        qint64 now = 1000;
        FloatBall::setClock([&now] { return now; });
        FloatBall ball;
        ball.startMeeting(1000, QStringLiteral("m"));
        QCOMPARE(ball.clockTimer()->interval(), 1000);
        now = 1000 + 3725;
        const bool dot = ball.recordLabel()->statusOn();
        QVERIFY(QMetaObject::invokeMethod(&ball, "onTimer"));
        QCOMPARE(ball.durationLabel()->text(), QStringLiteral("录音中: 01:02:05"));
        QCOMPARE(ball.recordLabel()->statusOn(), !dot);
        ++now;
        QVERIFY(QMetaObject::invokeMethod(&ball, "onTimer"));
        QCOMPARE(ball.durationLabel()->text(), QStringLiteral("录音中: 01:02:06"));
        QCOMPARE(ball.recordLabel()->statusOn(), dot);
        ball.onStartMeeting(now + 60);
        QVERIFY(QMetaObject::invokeMethod(&ball, "onTimer"));
        QCOMPARE(ball.durationLabel()->text(), QStringLiteral("录音中: 00:00:00"));
    }

    void power_data()
    {
        QTest::addColumn<bool>("device");
        QTest::addColumn<bool>("dispatcher");
        QTest::addColumn<QString>("input");
        QTest::addColumn<int>("model");
        QTest::addColumn<QStringList>("requests");
        QTest::addColumn<QStringList>("windowCalls");
        QTest::addColumn<bool>("tip");
        const QString voiceMouse =
            QStringLiteral("Headset (") + MicrophoneNames::product() + QStringLiteral(")");
        QTest::newRow("no device") << false << false << voiceMouse << 0 << QStringList()
                                   << QStringList{"showWin"} << false;
        QTest::newRow("voice mouse 1999")
            << true << true << voiceMouse << 1999 << QStringList() << QStringList() << true;
        QTest::newRow("voice mouse 2000")
            << true << true << voiceMouse << 2000 << QStringList{"22/514/stop chat"} << QStringList{"showWin"}
            << false;
        QTest::newRow("other input 1999")
            << true << true << "Built-in Microphone" << 1999 << QStringList{"22/514/stop chat"}
            << QStringList{"showWin"} << false;
        QTest::newRow("device without dispatcher") << true << false << "Built-in Microphone" << 2000
                                                   << QStringList() << QStringList{"showWin"} << false;
    }

    void power()
    {
        QFETCH(bool, device);
        QFETCH(bool, dispatcher);
        QFETCH(QString, input);
        QFETCH(int, model);
        MouseSetting setting;
        setting.audio_input_device = input;
        DeviceContext context;
        context.device = new DeviceHardwareInfo();
        context.device->model = model;
        context.setting = &setting;
        RecordingDispatcher *recorder = dispatcher ? new RecordingDispatcher(nullptr, &context) : nullptr;
        if (device)
            RunEnv::currentDevice = &context;
        QSignalSpy tips(Toast::instance(), &Toast::tipRequested);
        FloatBall ball;
        ball.powerButton()->click();
        QTEST(recorder ? recorder->calls : QStringList(), "requests");
        QTEST(m_window->calls, "windowCalls");
        QTEST(!tips.isEmpty(), "tip");
        if (!tips.isEmpty())
            QCOMPARE(tips.first().at(1).toString(), QStringLiteral("请单击鼠标语音键关闭录音!"));
        RunEnv::currentDevice = nullptr;
    }

    // The subtitle button shows or hides the meeting's subtitle bar and inverts the setting.
    void subtitleButton()
    {
        MouseSetting setting;
        setting.double_subtitle_ui_disable = true;
        DeviceContext context;
        context.device = new DeviceHardwareInfo();
        context.setting = &setting;
        FloatBall ball;
        ball.subtitleButton()->click(); // no current device: nothing
        RunEnv::currentDevice = &context;
        ball.subtitleButton()->click(); // no meeting assistant: nothing
        QCOMPARE(setting.double_subtitle_ui_disable, true);
        auto *dispatcher = new FunctionImpl(m_window.get(), &context);
        dispatcher->createSpeakerFuncImpl();
        context.speakerFunc = dispatcher->speakerFuncImpl();
        ball.subtitleButton()->click();
        QVERIFY(context.speakerFunc->subtitleWidget()->isVisible());
        QCOMPARE(setting.double_subtitle_ui_disable, false);
        ball.subtitleButton()->click();
        QVERIFY(!context.speakerFunc->subtitleWidget()->isVisible());
        QCOMPARE(setting.double_subtitle_ui_disable, true);
        RunEnv::currentDevice = nullptr;
    }

    void scaleShowsTheWindow()
    {
        FloatBall ball;
        ball.scaleButton()->click();
        QCOMPARE(m_window->calls, QStringList{"showWin"});
    }

    // Without a main window the ball still runs and reports nothing.
    void withoutMainWindow()
    {
        AppHelper::getInstance()->setMainWindowObject(nullptr);
        FloatBall ball;
        ball.startMeeting(5, QStringLiteral("t"));
        ball.onMeetingText(QStringLiteral("x"));
        ball.scaleButton()->click();
        ball.stopMeeting();
        QVERIFY(m_window->calls.isEmpty());
        QCOMPARE(ball.record().status, 2);
    }

    // The first call leaves time and subtitle button shown; then they alternate.
    void clickedTogglesThePair()
    {
        FloatBall ball;
        ball.onClicked();
        QVERIFY(!ball.durationLabel()->isHidden());
        QVERIFY(!ball.subtitleButton()->isHidden());
        ball.onClicked();
        QVERIFY(ball.durationLabel()->isHidden());
        QVERIFY(ball.subtitleButton()->isHidden());
        ball.onClicked();
        QVERIFY(!ball.durationLabel()->isHidden());
    }

    void recordDot()
    {
        RecordLabel dot;
        dot.resize(20, 20);
        const QColor red(QStringLiteral("#E50040"));
        QVERIFY(dot.grab().toImage().pixelColor(10, 10) != red);
        dot.setStatusOn(true);
        QCOMPARE(dot.property("statusOn").toBool(), true);
        QCOMPARE(dot.grab().toImage().pixelColor(10, 10), red);
        // Outside the inner dot the faint disc.
        QVERIFY(dot.grab().toImage().pixelColor(10, 1) != red);
    }

    void transcriptBox()
    {
        TextWidget box;
        QVERIFY(!box.isEnabled());
        QCOMPARE(box.property("canMove").toBool(), true);
        box.appendText(QStringLiteral("one "));
        box.appendText(QStringLiteral("two"));
        QCOMPARE(box.textEdit()->toPlainText(), QStringLiteral("one two"));
        const QString longText(300, QLatin1Char('w'));
        box.setText(longText);
        const QRect bounds = QFontMetrics(box.textEdit()->font()).boundingRect(longText);
        const int height = (bounds.width() - 1 + 400) / 400 * (bounds.height() + 18) + 50;
        QCOMPARE(box.height(), height);
        QCOMPARE(box.textEdit()->height(), height);
        QCOMPARE(box.textEdit()->toPlainText(), longText);
        box.setText(QString());
        QCOMPARE(box.textEdit()->toPlainText(), QString());
        QCOMPARE(box.height(), height);
        QSignalSpy closed(&box, &TextWidget::closed);
        box.show();
        QVERIFY(QMetaObject::invokeMethod(&box, "on_pbClose_clicked"));
        QCOMPARE(closed.size(), 1);
        QVERIFY(!box.isVisible());
    }
};

KELVARIN_TEST_MAIN(FloatBallTest)
#include "tst_app_float_ball.moc"
