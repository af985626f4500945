#include "DeviceTestSupport.h"
#include "FloatingDesktop.h"
#include "LogCapture.h"
#include "RunEnv.h"
#include "TestMain.h"
#include "XDisplayTools.h"
#include "XKeyRecorder.h"
#include "config/BaseSetting.h"
#include "device/DeviceContext.h"
#include "device/DeviceHardwareInfo.h"
#include "device/ProductInfo.h"
#include "form/IMainWindow.h"
#include "form/IWebPageHost.h"
#include "logic/businessLogic/cefProxy/Handle_Sever.h"
#include "logic/businessLogic/workflow/typing/TypeImp.h"
#include "qui/Toast.h"
#include "systems/x11/X11SpareKeys.h"

#include <QClipboard>
#include <QLineEdit>
#include <QMutexLocker>
#include <QProcess>
#include <QSignalSpy>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <algorithm>
#include <functional>
#include <memory>

namespace {

const QString kMixedText = QStringLiteral("é 中文 \U0001F600 \"quoted\"");
// Forty characters, none of them on the key map.
const QString kLongChineseSentence =
    QStringLiteral("我们今天在会议上讨论了新产品的设计方案并决定下周开始制作第一批样然后送给客户试用");

using KelvarinTest::XKeyRecorder;

// Distinct characters outside the key map, from the code point on.
QString distinctChinese(int count, uint from)
{
    QString text;
    for (int i = 0; i < count; ++i)
        text += QChar(from + 7 * i);
    return text;
}

// The spare key codes the display offers for typing (one stays blank).
int spareKeyCount()
{
    Display *display = XOpenDisplay(nullptr);
    if (!display)
        return 0;
    const int spares = X11SpareKeys::keycodesWithoutSymbols(display).size() - 1;
    XCloseDisplay(display);
    return spares;
}

class TestMainWindow : public IMainWindow
{
    Q_OBJECT
public:
    using IMainWindow::IMainWindow;
    void addDevice(DeviceContext *) override {}
    void removeDevice(DeviceContext *) override {}
    void onStatusCodeChanged(DeviceContext *, StatusCodeType) override {}
    void deviceStatusChange(NotifyType, QVariant, QVariant) override {}
    void addPlaceholderTab() override {}
    void removePlaceholderTab() override {}

    using IMainWindow::setClock;
    using IMainWindow::setTypingScheduler;

    bool writeClipboard(const QString &text) override
    {
        writes << qMakePair(clock ? clock() : qint64(0), text);
        if (failingTexts.contains(text))
            return false;
        return IMainWindow::writeClipboard(text);
    }

    std::function<qint64()> clock;
    QList<QPair<qint64, QString>> writes;
    QStringList failingTexts;
};

// The page of the current tab, as the embedded browser offers it.
class FakePageHost : public IWebPageHost
{
public:
    QString currentViewMark() const override { return mark; }
    bool focusCurrentView() override { return true; }
    bool sendCustomJsText(KeyAction *) override { return false; }
    QRect lastAvailableGeometry() const override { return QRect(); }
    bool webjs_setString(const QString &text) override
    {
        aiInput = text;
        return acceptsText;
    }
    void webjs_submit1() override { ++aiPostButtonClicks; }

    QString mark = QStringLiteral("TypingEnter|WebJs");
    bool acceptsText = true;
    QString aiInput;
    int aiPostButtonClicks = 0;
};

// A registered device with settings, a probe listener and a hardware record.
struct TypingDevice
{
    explicit TypingDevice(int mode, const QString &deviceKey = QStringLiteral("hid_1234"))
    {
        setting.asr_typingOutputMode = mode;
        context.setting = &setting;
        context.device = new DeviceHardwareInfo;
        context.device->key = deviceKey;
        listener = new KelvarinTest::ProbeDeviceListener(&context);
        context.listener = listener;
        QMutexLocker locker(&RunEnv::registryMutex);
        RunEnv::devices.insert(deviceKey, &context);
    }
    ~TypingDevice()
    {
        QMutexLocker locker(&RunEnv::registryMutex);
        RunEnv::devices.remove(context.device->key);
    }
    BaseSetting setting;
    DeviceContext context;
    KelvarinTest::ProbeDeviceListener *listener = nullptr;
    KeyAction action;
};

// A focused line edit: the window that receives the typed text.
struct Recorder
{
    Recorder()
    {
        edit.resize(400, 40);
        focused = XDisplayTools::showAndFocus(&edit);
    }
    QLineEdit edit;
    bool focused = false;
};

enum Route
{
    Keys,
    CtrlV,
    DevicePaste
};

} // namespace

class TestMainWindowTyping : public QObject
{
    Q_OBJECT
private slots:
    void init()
    {
        if (!XDisplayTools::available())
            QSKIP("needs an X display and xdotool");
    }

    void keystrokes_data()
    {
        QTest::addColumn<QString>("oldText");
        QTest::addColumn<QString>("newText");
        QTest::addColumn<QString>("onScreen");
        QTest::newRow("corrected tail") << "hello"
                                        << "help me"
                                        << "help me";
        QTest::newRow("nothing typed before") << ""
                                              << "whole text"
                                              << "whole text";
        QTest::newRow("case change left alone") << "Hello"
                                                << "hello world"
                                                << "Hello world";
        QTest::newRow("emoji replaced whole") << "x\U0001F600"
                                              << "x\U0001F601"
                                              << "x\U0001F601";
        QTest::newRow("non-ASCII") << "" << kMixedText << kMixedText;
    }
    // The keystroke route retypes only the changed tail, in characters.
    void keystrokes()
    {
        QFETCH(QString, oldText);
        QFETCH(QString, newText);
        QFETCH(QString, onScreen);
        Recorder recorder;
        QVERIFY(recorder.focused);
        recorder.edit.setText(oldText);
        TypingDevice device(1);
        TestMainWindow window;

        window.typingSlot(&device.context, newText, oldText, newText);
        QTRY_COMPARE_WITH_TIMEOUT(recorder.edit.text(), onScreen, 15000);
    }

    void keyboardState_data()
    {
        QTest::addColumn<bool>("capsLock");
        QTest::addColumn<bool>("secondGroup");
        QTest::newRow("Caps Lock") << true << false;
        QTest::newRow("second layout group") << false << true;
        QTest::newRow("Caps Lock, second layout group") << true << true;
    }
    // The text arrives as recognised whatever the locks and the active layout group.
    void keyboardState()
    {
        QFETCH(bool, capsLock);
        QFETCH(bool, secondGroup);
        Recorder recorder;
        QVERIFY(recorder.focused);
        XDisplayTools::KeyboardState keyboard(capsLock, secondGroup);
        QVERIFY(keyboard.isSet());
        TypingDevice device(1);
        TestMainWindow window;
        const QString text = QStringLiteral("Hello World, QUIET quiet é É 中文 1+1=2");
        window.typingSlot(&device.context, text, QString(), text);
        QTRY_COMPARE_WITH_TIMEOUT(recorder.edit.text(), text, 15000);
        // A correction retypes the tail in the same state.
        window.typingSlot(&device.context, QStringLiteral("Hello World, QUIET quiet é É 中文 Ok"), text,
                          QString());
        QTRY_COMPARE_WITH_TIMEOUT(recorder.edit.text(),
                                  QStringLiteral("Hello World, QUIET quiet é É 中文 Ok"), 15000);
    }

    void heldModifier_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<int>("mode");
        QTest::newRow("none") << QString() << 1;
        QTest::newRow("Shift") << "Shift_L" << 1;
        QTest::newRow("Ctrl") << "Control_L" << 1;
        QTest::newRow("Alt") << "Alt_L" << 1;
        QTest::newRow("Ctrl, paste route") << "Control_L" << 2;
    }
    // A final often comes while the user presses a modifier key: the text arrives as with none
    // held, and the key is held again afterwards.
    void heldModifier()
    {
        QFETCH(QString, key);
        QFETCH(int, mode);
        Recorder recorder;
        QVERIFY(recorder.focused);
        recorder.edit.setText(QStringLiteral("keep this "));
        TypingDevice device(mode);
        TestMainWindow window;
        Display *display = XOpenDisplay(nullptr);
        QVERIFY(display);
        const unsigned keycode =
            key.isEmpty() ? 0 : XKeysymToKeycode(display, XStringToKeysym(key.toLatin1().constData()));
        if (!key.isEmpty())
            QVERIFY(keycode);
        // Held as a physical press holds it.
        if (keycode) {
            XTestFakeKeyEvent(display, keycode, True, CurrentTime);
            XSync(display, False);
        }
        const QString text = QStringLiteral("a big day");
        window.typingSlot(&device.context, text, QString(), text);
        QTRY_COMPARE_WITH_TIMEOUT(recorder.edit.text(), QStringLiteral("keep this a big day"), 15000);
        if (keycode) {
            char keys[32] = {};
            XQueryKeymap(display, keys);
            const bool stillHeld = keys[keycode / 8] & (1 << (keycode % 8));
            XTestFakeKeyEvent(display, keycode, False, CurrentTime);
            XSync(display, False);
            QVERIFY(stillHeld);
        }
        XCloseDisplay(display);
    }

    void layoutWithoutLatin_data()
    {
        QTest::addColumn<QString>("layout");
        QTest::newRow("ru") << "ru";
        QTest::newRow("gr") << "gr";
    }
    // A layout alone without Latin letters: what the spares cannot carry goes on by a paste,
    // whose Ctrl+V needs a key giving "v".
    void layoutWithoutLatin()
    {
        QFETCH(QString, layout);
        Recorder recorder;
        QVERIFY(recorder.focused);
        QCOMPARE(QProcess::execute(QStringLiteral("setxkbmap"), {layout}), 0);
        struct Restore
        {
            ~Restore() { QProcess::execute(QStringLiteral("setxkbmap"), {QStringLiteral("us")}); }
        } restore;
        TypingDevice device(1);
        TestMainWindow window;
        const QString text = distinctChinese(spareKeyCount() + 6, 0x4E00) + QStringLiteral("。");
        window.typingSlot(&device.context, text, QString(), text);
        QTRY_COMPARE_WITH_TIMEOUT(recorder.edit.text(), text, 30000);
    }

    // More characters outside the key map than there are spare key codes: a spare is bound to
    // another character only after the receiver has had its presses, so nothing is replaced.
    void longSentenceOutsideTheKeymap()
    {
        const QVector<uint> codePoints = kLongChineseSentence.toUcs4();
        QCOMPARE(codePoints.size(), 40);
        QCOMPARE(QSet<uint>(codePoints.cbegin(), codePoints.cend()).size(), 40);
        Recorder recorder;
        QVERIFY(recorder.focused);
        TypingDevice device(1);
        TestMainWindow window;
        window.typingSlot(&device.context, kLongChineseSentence, QString(), kLongChineseSentence);
        QTRY_COMPARE_WITH_TIMEOUT(recorder.edit.text(), kLongChineseSentence, 30000);
    }

    void busyReceiver_data()
    {
        QTest::addColumn<int>("busyMs");
        QTest::addColumn<bool>("second");
        QTest::newRow("reading") << 0 << false;
        QTest::newRow("busy 1.5 s") << 1500 << false;
        QTest::newRow("busy 3 s") << 3000 << false;
        QTest::newRow("busy 3 s, a second sentence") << 3000 << true;
    }
    // Another program busy while more characters outside the key map come than there are spare
    // key codes: it reads its keys late, so no spare changes symbol before it has fetched a
    // paste typed after them, and the clipboard keeps a paste's text until it is fetched. It
    // ends with exactly the sentences.
    void busyReceiver()
    {
        QFETCH(int, busyMs);
        QFETCH(bool, second);
        const int spares = spareKeyCount();
        QVERIFY(spares > 0);
        const QString first = distinctChinese(spares + 6, 0x4E00);
        const QString next = second ? distinctChinese(6, 0x6000) : QString();
        KelvarinTest::PeerEditor peer;
        QVERIFY(peer.start());
        TypingDevice device(1);
        TestMainWindow window;
        if (busyMs > 0)
            QVERIFY(peer.block(busyMs));

        window.typingSlot(&device.context, first, QString(), first);
        if (second)
            window.typingSlot(&device.context, next, QString(), next);
        QTRY_COMPARE_WITH_TIMEOUT(peer.text(), first + next, 30000);
    }

    void fetchBoundsTheGap_data()
    {
        QTest::addColumn<QString>("receiver");
        QTest::newRow("fetched") << "fetched";
        QTest::newRow("never fetched") << "never fetched";
        QTest::newRow("never fetched, the focus moves on") << "focus moves";
    }
    // After a Ctrl+V into another program's window the next text is copied once that program
    // fetched the clipboard. A receiver silent for FetchWaitMs is logged and a tip shows; its text
    // keeps the clipboard while its window has the focus, and the next goes on once another has.
    void fetchBoundsTheGap()
    {
        QFETCH(QString, receiver);
        const bool fetched = receiver == QLatin1String("fetched");
        KelvarinTest::PeerEditor peer;
        QVERIFY(peer.start());
        TypingDevice device(2);
        TestMainWindow window;
        qint64 now = 1000;
        window.clock = [&now]() { return now; };
        window.setClock(window.clock);
        QList<int> delays;
        QList<std::function<void()>> due;
        window.setTypingScheduler([&](int delayMs, std::function<void()> step) {
            delays << delayMs;
            due << std::move(step);
        });
        const auto fire = [&](int delayMs) {
            const int at = delays.indexOf(delayMs);
            QVERIFY(at >= 0);
            delays.removeAt(at);
            now += delayMs;
            due.takeAt(at)();
        };
        const bool focusMoves = receiver == QLatin1String("focus moves");
        // Long enough for the focus to move before the busy program fetches.
        if (!fetched)
            QVERIFY(peer.block(focusMoves ? 8000 : 4000));
        KelvarinTest::LogCapture log;
        QSignalSpy tips(Toast::instance(), &Toast::tipRequested);

        window.typingSlot(&device.context, QStringLiteral("A"), QString(), QString());
        window.typingSlot(&device.context, QStringLiteral("B"), QString(), QString());
        QCOMPARE(delays, QList<int>{PastePipeline::PasteDelayMs});
        fire(PastePipeline::PasteDelayMs); // Ctrl+V
        QCOMPARE(delays, (QList<int>{PastePipeline::KeyPauseMs, PastePipeline::FetchWaitMs}));
        fire(PastePipeline::KeyPauseMs);
        if (fetched) {
            QTRY_VERIFY_WITH_TIMEOUT(delays.contains(PastePipeline::NextCopyDelayMs), 15000);
            QCOMPARE(tips.size(), 0);
        } else {
            QCOMPARE(delays, QList<int>{PastePipeline::FetchWaitMs});
            fire(PastePipeline::FetchWaitMs);
            QCOMPARE(log.linesWith(QStringLiteral("did not fetch the paste")).size(), 1);
            QCOMPARE(tips.size(), 1);
            // The unread text keeps the clipboard while its window has the focus.
            QCOMPARE(delays, QList<int>{PastePipeline::FocusCheckMs});
            fire(PastePipeline::FocusCheckMs);
            QCOMPARE(delays, QList<int>{PastePipeline::FocusCheckMs});
            QCOMPARE(window.writes.size(), 1);
            QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("A"));
        }
        std::unique_ptr<Recorder> other;
        if (focusMoves) {
            other = std::make_unique<Recorder>();
            QVERIFY(other->focused);
            fire(PastePipeline::FocusCheckMs);
            QCOMPARE(log.linesWith(QStringLiteral("lost the focus")).size(), 1);
            QVERIFY(delays.contains(PastePipeline::NextCopyDelayMs));
        } else if (!fetched) {
            // Once the busy program reads its keys, it fetches the text and the next follows.
            QTRY_VERIFY_WITH_TIMEOUT(delays.contains(PastePipeline::NextCopyDelayMs), 15000);
            QCOMPARE(tips.size(), 1);
        }
        QCOMPARE(window.writes.size(), 1);
        fire(PastePipeline::NextCopyDelayMs);
        QCOMPARE(window.writes.size(), 2);
        QCOMPARE(window.writes.at(1).second, QStringLiteral("B"));
        fire(PastePipeline::PasteDelayMs); // Ctrl+V
        fire(PastePipeline::KeyPauseMs);
        if (other)
            QTRY_COMPARE_WITH_TIMEOUT(other->edit.text(), QStringLiteral("B"), 15000);
        else
            QTRY_COMPARE_WITH_TIMEOUT(peer.text(), QStringLiteral("AB"), 15000);
    }

    // The window goes while its paste waits for the busy program's fetch: an SDK paste that
    // comes meanwhile still waits for it, and each text arrives once, in order.
    void windowGoesWhileItsPasteWaits()
    {
        KelvarinTest::PeerEditor peer;
        QVERIFY(peer.start());
        XKeyRecorder keys;
        QVERIFY(keys.start());
        TypingDevice dictating(2, QStringLiteral("hid_dictating"));
        TypingDevice sdkDevice(2, QStringLiteral("hid_sdk"));
        Handle_Server sdk;
        auto window = std::make_unique<TestMainWindow>();
        QVERIFY(peer.block(3000));
        window->typingSlot(&dictating.context, QStringLiteral("Dictated."), QString(), QString());
        QTRY_VERIFY_WITH_TIMEOUT(keys.records().contains(XKeyRecorder::record(true, 0x56)), 15000);
        window.reset();
        sdk.typingSlot(&sdkDevice.context, QStringLiteral("SDK."), QString());
        QTRY_COMPARE_WITH_TIMEOUT(peer.text(), QStringLiteral("Dictated.SDK."), 30000);
    }

    // The key events themselves: each press followed by its release in order, Shift around a
    // capital, a character missing from the map typed on a spare key bound just before and
    // restored afterwards, and Ctrl released after the paste.
    void keyEvents()
    {
        Recorder recorder;
        QVERIFY(recorder.focused);
        XKeyRecorder keys;
        QVERIFY(keys.start(true));
        QStringList records;
        {
            TypingDevice device(1);
            TestMainWindow window;
            keys.clear();
            window.typingSlot(&device.context, QStringLiteral("Ab中"), QString(), QStringLiteral("Ab中"));
            QTRY_COMPARE_WITH_TIMEOUT(recorder.edit.text(), QStringLiteral("Ab中"), 15000);
            QVERIFY(keys.waitFor(9));
            records = keys.records();
            QCOMPARE(records.size(), 9);
            QCOMPARE(records.mid(0, 6),
                     (QStringList{XKeyRecorder::record(true, 0xA0), XKeyRecorder::record(true, 0x41),
                                  XKeyRecorder::record(false, 0x41), XKeyRecorder::record(false, 0xA0),
                                  XKeyRecorder::record(true, 0x42), XKeyRecorder::record(false, 0x42)}));
            QVERIFY2(records[6].startsWith(QLatin1String("map ")), qPrintable(records.join(' ')));
            const int spare = records[6].mid(4).toInt();
            QCOMPARE(records.mid(7), (QStringList{XKeyRecorder::spareRecord(true, spare),
                                                  XKeyRecorder::spareRecord(false, spare)}));

            QGuiApplication::clipboard()->setText(QStringLiteral("!"));
            window.vkPasteSlot();
            QTRY_COMPARE_WITH_TIMEOUT(recorder.edit.text(), QStringLiteral("Ab中!"), 15000);
            QVERIFY(keys.waitFor(13));
            QCOMPARE(keys.records().mid(9),
                     (QStringList{XKeyRecorder::record(true, 0xA2), XKeyRecorder::record(true, 0x56),
                                  XKeyRecorder::record(false, 0x56), XKeyRecorder::record(false, 0xA2)}));
        }
        // The window's injector is gone: the spare carries no symbol again.
        QVERIFY(keys.waitFor(14));
        QCOMPARE(keys.records().mid(13), QStringList{records[6]});
    }

    // Equal texts send and log nothing; a removed device's text is dropped with a warning.
    void nothingTyped()
    {
        Recorder recorder;
        QVERIFY(recorder.focused);
        TestMainWindow window;
        {
            TypingDevice device(1);
            KelvarinTest::LogCapture log(QsLogging::TraceLevel);
            window.typingSlot(&device.context, QStringLiteral("same"), QStringLiteral("same"), QString());
            QCOMPARE(log.lines(), QStringList());
        }
        DeviceContext removed;
        KelvarinTest::LogCapture log(QsLogging::TraceLevel);
        window.typingSlot(&removed, QStringLiteral("text"), QString(), QStringLiteral("text"));
        QCOMPARE(log.linesWith(QStringLiteral("the device is gone")).size(), 1);
        // A sentinel typed afterwards arrives alone: nothing was typed before it.
        TypingDevice device(1);
        window.typingSlot(&device.context, QStringLiteral("z"), QString(), QStringLiteral("z"));
        QTRY_COMPARE_WITH_TIMEOUT(recorder.edit.text(), QStringLiteral("z"), 15000);
    }

    void routeByMode_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("google");
        QTest::addColumn<bool>("selected");
        QTest::addColumn<QString>("deviceKey");
        QTest::addColumn<int>("route");
        QTest::newRow("0") << 0 << false << false << "hid_1" << int(DevicePaste);
        QTest::newRow("1") << 1 << false << false << "hid_1" << int(Keys);
        QTest::newRow("2") << 2 << false << false << "hid_1" << int(CtrlV);
        QTest::newRow("3 google") << 3 << true << false << "hid_1" << int(Keys);
        QTest::newRow("3 other engine") << 3 << false << false << "hid_1" << int(DevicePaste);
        QTest::newRow("4") << 4 << false << false << "hid_1" << int(DevicePaste);
        QTest::newRow("4 velmora") << 4 << false << false << "hid_velmora_2" << int(CtrlV);
        QTest::newRow("0 Velmora, marker case differs")
            << 0 << false << false << "hid_VelMora_3" << int(CtrlV);
        QTest::newRow("7") << 7 << false << false << "hid_1" << int(CtrlV);
        QTest::newRow("0 action selected") << 0 << false << true << "hid_1" << int(Keys);
        QTest::newRow("2 action selected") << 2 << true << true << "hid_1" << int(Keys);
    }
    // The output mode, the engine and the selected action pick keystrokes, a simulated Ctrl+V
    // or the device's own paste; non-ASCII text arrives through each.
    void routeByMode()
    {
        QFETCH(int, mode);
        QFETCH(bool, google);
        QFETCH(bool, selected);
        QFETCH(QString, deviceKey);
        QFETCH(int, route);
        Recorder recorder;
        QVERIFY(recorder.focused);
        TypingDevice device(mode, deviceKey);
        if (selected)
            device.context.selectedAction = std::make_shared<KeyAction>(device.action);
        TestMainWindow window;
        window.googleEngineActive = google;
        const QString sentinel = QStringLiteral("sentinel");
        QGuiApplication::clipboard()->setText(sentinel);

        window.typingSlot(&device.context, kMixedText, QString(), kMixedText);
        if (route == DevicePaste) {
            QTRY_COMPARE_WITH_TIMEOUT(device.listener->pastes, 1, 15000);
            QCOMPARE(QGuiApplication::clipboard()->text(), kMixedText);
            QCOMPARE(recorder.edit.text(), QString());
            return;
        }
        QTRY_COMPARE_WITH_TIMEOUT(recorder.edit.text(), kMixedText, 15000);
        QCOMPARE(device.listener->pastes, 0);
        QCOMPARE(QGuiApplication::clipboard()->text(), route == Keys ? sentinel : kMixedText);
    }

    // Texts arriving within 100 ms are pasted one by one in order, each once.
    void queuedPastesArriveInOrder()
    {
        Recorder recorder;
        QVERIFY(recorder.focused);
        TypingDevice device(2);
        TestMainWindow window;
        window.typingSlot(&device.context, QStringLiteral("A"), QString(), QString());
        window.typingSlot(&device.context, QStringLiteral("B"), QString(), QString());
        window.typingSlot(&device.context, QStringLiteral("C"), QString(), QString());
        QTRY_COMPARE_WITH_TIMEOUT(recorder.edit.text(), QStringLiteral("ABC"), 15000);
        QCOMPARE(window.writes.size(), 3);
    }

    void sdkAndDictationPastes_data()
    {
        QTest::addColumn<int>("mode");
        QTest::newRow("the devices paste") << 0;
        QTest::newRow("Ctrl+V") << 2;
    }
    // An SDK paste and a dictation paste started together share the one clipboard: each is
    // pasted with its own text, in the order they came.
    void sdkAndDictationPastes()
    {
        QFETCH(int, mode);
        Recorder recorder;
        QVERIFY(recorder.focused);
        TypingDevice dictating(mode, QStringLiteral("hid_dictating"));
        TypingDevice sdkDevice(mode, QStringLiteral("hid_sdk"));
        QStringList pasted;
        dictating.listener->onPaste = [&]() {
            pasted << "dictating " + QGuiApplication::clipboard()->text();
        };
        sdkDevice.listener->onPaste = [&]() { pasted << "sdk " + QGuiApplication::clipboard()->text(); };
        TestMainWindow window;
        Handle_Server sdk;

        sdk.typingSlot(&sdkDevice.context, QStringLiteral("SDK text."), QString());
        window.typingSlot(&dictating.context, QStringLiteral("Dictated text."), QString(), QString());
        if (mode == 0) {
            QTRY_COMPARE_WITH_TIMEOUT(pasted.size(), 2, 15000);
            QCOMPARE(pasted, (QStringList{"sdk SDK text.", "dictating Dictated text."}));
            QCOMPARE(recorder.edit.text(), QString());
        } else {
            QTRY_COMPARE_WITH_TIMEOUT(recorder.edit.text(), QStringLiteral("SDK text.Dictated text."), 15000);
            QCOMPARE(pasted, QStringList());
        }
    }

    void pasteSpacing_data()
    {
        QTest::addColumn<QStringList>("failing");
        QTest::addColumn<QStringList>("pasted");
        QTest::newRow("all written") << QStringList() << QStringList{"A", "B", "C"};
        QTest::newRow("B not written") << QStringList{"B"} << QStringList{"A", "C"};
    }
    // With a test clock: clipboard writes at least 100 ms apart, each paste 100 ms after its copy,
    // and no paste of a text the clipboard did not take.
    void pasteSpacing()
    {
        QFETCH(QStringList, failing);
        QFETCH(QStringList, pasted);
        TypingDevice device(0);
        TestMainWindow window;
        qint64 now = 1000;
        window.clock = [&now]() { return now; };
        window.setClock(window.clock);
        window.failingTexts = failing;
        QList<QPair<qint64, std::function<void()>>> due;
        window.setTypingScheduler([&](int delayMs, std::function<void()> step) {
            QVERIFY(delayMs >= 0);
            due << qMakePair(now + delayMs, std::move(step));
        });
        QList<QPair<qint64, QString>> pastes;
        device.listener->onPaste = [&]() { pastes << qMakePair(now, QGuiApplication::clipboard()->text()); };

        KelvarinTest::LogCapture log(QsLogging::TraceLevel);
        const QStringList texts{"A", "B", "C"};
        for (int i = 0; i < texts.size(); ++i) {
            now = 1000 + 30 * i;
            window.typingSlot(&device.context, texts[i], QString(), texts[i]);
        }
        while (!due.isEmpty()) {
            auto next = std::min_element(due.begin(), due.end(),
                                         [](const auto &a, const auto &b) { return a.first < b.first; });
            const auto step = *next;
            due.erase(next);
            now = qMax(now, step.first);
            step.second();
        }

        QCOMPARE(window.writes.size(), 3);
        for (int i = 0; i < window.writes.size(); ++i) {
            QCOMPARE(window.writes[i].second, texts[i]);
            if (i > 0)
                QVERIFY(window.writes[i].first - window.writes[i - 1].first >= 100);
        }
        QCOMPARE(pastes.size(), pasted.size());
        for (const auto &paste : pastes) {
            QVERIFY(pasted.contains(paste.second));
            const auto copy = std::find_if(window.writes.begin(), window.writes.end(),
                                           [&](const auto &w) { return w.second == paste.second; });
            QCOMPARE(paste.first, copy->first + 100);
        }
        QCOMPARE(log.linesAt(QsLogging::ErrorLevel, QStringLiteral("paste skipped")).size(), failing.size());
        // Private text stays out of the log.
        for (const QString &line : log.lines())
            QVERIFY2(!line.contains(QLatin1String("\"A\"")) && !line.endsWith(QLatin1String(" A")),
                     qPrintable(line));
    }

    // With an action selected and a "WebJs" page, the whole text goes into the page's input and
    // no key is sent; Enter presses the page's post button, reaches the window and the device,
    // and clears the action.
    void pageRoute()
    {
        Recorder recorder;
        QVERIFY(recorder.focused);
        QSignalSpy entered(&recorder.edit, &QLineEdit::returnPressed);
        FakePageHost host;
        IWebPageHost::install(&host);
        TypingDevice device(1);
        device.context.selectedAction = std::make_shared<KeyAction>(device.action);
        TestMainWindow window;

        window.typingSlot(&device.context, QStringLiteral("lo"), QStringLiteral("hel"),
                          QStringLiteral("hello"));
        QCOMPARE(host.aiInput, QStringLiteral("hello"));

        window.typingEnterSlot(&device.context);
        QCOMPARE(host.aiPostButtonClicks, 1);
        QCOMPARE(device.listener->enters, 1);
        QCOMPARE(device.context.selectedAction.load(), nullptr);
        QTRY_COMPARE_WITH_TIMEOUT(entered.count(), 1, 15000);
        QCOMPARE(recorder.edit.text(), QString()); // no key of the text was sent

        // A page that refuses the text: the keystroke route types it.
        host.acceptsText = false;
        device.context.selectedAction = std::make_shared<KeyAction>(device.action);
        window.typingSlot(&device.context, QStringLiteral("typed"), QString(), QStringLiteral("typed"));
        QTRY_COMPARE_WITH_TIMEOUT(recorder.edit.text(), QStringLiteral("typed"), 15000);
        IWebPageHost::install(nullptr);
    }

    // The typing node's signals, queued as the dispatcher connects them, drive the slots.
    void typingNodeDrivesTheSlots()
    {
        DeviceContext::registerMetaTypes();
        Recorder recorder;
        QVERIFY(recorder.focused);
        QSignalSpy entered(&recorder.edit, &QLineEdit::returnPressed);
        TypingDevice device(1);
        TestMainWindow window;
        TypeImp stage(&device.context);
        QVERIFY(
            connect(&stage, &TypeImp::typingSignal, &window, &IMainWindow::typingSlot, Qt::QueuedConnection));
        QVERIFY(connect(&stage, &TypeImp::typingEnterSignal, &window, &IMainWindow::typingEnterSlot,
                        Qt::QueuedConnection));
        QVERIFY(
            connect(&stage, &TypeImp::clipboard, &window, &IMainWindow::setClipboard, Qt::QueuedConnection));
        QVERIFY(connect(&stage, &TypeImp::vkPasteSignal, &window, &IMainWindow::vkPasteSlot,
                        Qt::QueuedConnection));

        emit stage.typingSignal(&device.context, QStringLiteral("typed "), QString(),
                                QStringLiteral("typed "), -1, device.context.aliveToken());
        QTRY_COMPARE_WITH_TIMEOUT(recorder.edit.text(), QStringLiteral("typed "), 15000);
        emit stage.clipboard(kMixedText);
        emit stage.vkPasteSignal();
        QTRY_COMPARE_WITH_TIMEOUT(recorder.edit.text(), QStringLiteral("typed ") + kMixedText, 15000);
        emit stage.typingEnterSignal(&device.context, device.context.aliveToken());
        QTRY_COMPARE_WITH_TIMEOUT(entered.count(), 1, 15000);
        QCOMPARE(device.listener->enters, 1);
    }

    // A replaced recogniser's final arrives while the next run has begun: the window gets the
    // first run's sentence in place of its interim text, then the second run's text.
    void lateFinalOfAnEarlierRun()
    {
        DeviceContext::registerMetaTypes();
        Recorder recorder;
        QVERIFY(recorder.focused);
        TypingDevice device(1);
        TestMainWindow window;
        TypeImp stage(&device.context);
        QVERIFY(
            connect(&stage, &TypeImp::typingSignal, &window, &IMainWindow::typingSlot, Qt::QueuedConnection));
        const auto push = [&](quint64 source, const QString &text, bool final) {
            AsrResult result;
            result.text = text;
            if (final) {
                result.finishText = text;
                result.isCorrectFinish = true;
            }
            auto data = WorkDataPtr::create(&device.context);
            data->nodeType = NodeType_Asr;
            data->payload = &result;
            data->source = source;
            stage.messageHandle(data);
        };

        stage.setNextSource(1);
        QVERIFY(stage.startHandle());
        push(1, QStringLiteral("last word"), false);
        QTRY_COMPARE_WITH_TIMEOUT(recorder.edit.text(), QStringLiteral("last word"), 15000);
        QVERIFY(stage.stopHandle());
        stage.setNextSource(2);
        QVERIFY(stage.startHandle());
        push(2, QStringLiteral("hello"), false);
        push(1, QStringLiteral("last words."), true);
        stage.endRun(1);
        push(2, QStringLiteral("hello."), true);
        QTRY_COMPARE_WITH_TIMEOUT(recorder.edit.text(), QStringLiteral("last words.hello."), 15000);
        QVERIFY(stage.stopHandle());
    }

    // The text the program puts on the clipboard is what another X client reads from it.
    void clipboardReadByOtherClient()
    {
        TestMainWindow window;
        window.setClipboard(kMixedText);
        QProcess xclip;
        xclip.start(QStringLiteral("xclip"),
                    {QStringLiteral("-o"), QStringLiteral("-selection"), QStringLiteral("clipboard")});
        // The event loop answers xclip's selection request while it waits.
        QTRY_VERIFY_WITH_TIMEOUT(xclip.state() == QProcess::NotRunning, 15000);
        QCOMPARE(QString::fromUtf8(xclip.readAllStandardOutput()), kMixedText);
    }
};

KELVARIN_TEST_MAIN(TestMainWindowTyping)
#include "tst_app_main_window_typing_x11.moc"
