#include "LaunchRecorders.h"
#include "RunEnv.h"
#include "TestMain.h"
#include "XDisplayTools.h"
#include "config/BaseSetting.h"
#include "config/MouseSetting.h"
#include "device/DeviceContext.h"
#include "device/ProductInfo.h"
#include "form/floating/CustomLabel.h"
#include "form/floating/TypingTextWidget.h"
#include "logic/businessLogic/AsrEngine/IAsrEngine.h"
#include "logic/businessLogic/workflow/WorkData.h"
#include "logic/businessLogic/workflow/search/SearchImp.h"
#include "logic/businessLogic/workflow/typing/TypeImp.h"
#include "util/NetworkMonitor.h"

#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QSignalSpy>
#include <QtTest>

#include <atomic>
#include <memory>

namespace {

std::unique_ptr<DeviceContext> productContext(const QString &background, const QString &typingBack)
{
    auto context = std::make_unique<DeviceContext>();
    auto product = std::make_shared<ProductInfo>();
    product->backgroundColor = background;
    product->typingBackColor = typingBack;
    context->setCatalogueMatch(product, nullptr);
    return context;
}

void click(QWidget *widget, Qt::MouseButton button = Qt::LeftButton)
{
    QTest::mouseClick(widget, button, Qt::NoModifier, widget->rect().center());
}

// Pixels of the label's bottom row that carry the level bar's colour.
int barPixels(CustomLabel *label)
{
    const QImage image = label->grab().toImage();
    const int row = image.height() - 2;
    int count = 0;
    for (int x = 0; x < image.width(); ++x) {
        const QColor c = image.pixelColor(x, row);
        if (c.red() > 120 && c.blue() < 90)
            ++count;
    }
    return count;
}

} // namespace

// The typing bubble: colours, clicks on its mode label, the network verdict, the level bar, the
// text line and the focus.
class TypingTextWidgetTest : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();
    void iconColour_data();
    void iconColour();
    void labelClickSwitchesOutputMode_data();
    void labelClickSwitchesOutputMode();
    void clickWithoutLiveContextDoesNothing();
    void offlineNoticeUntilMouseLeaves();
    void onlyLatestStartVerdictApplies();
    void verdictForDeletedBubbleIsDropped();
    void levelBarWidth_data();
    void levelBarWidth();
    void textLine();
    void nextRunWithTheSameWords_data();
    void nextRunWithTheSameWords();
    void showingKeepsFocus();
    void firstShowStandsInside_data();
    void firstShowStandsInside();
    void newestWordsStayVisible_data();
    void newestWordsStayVisible();
};

void TypingTextWidgetTest::cleanup()
{
    RunEnv::currentDevice = nullptr;
    NetworkMonitor::setHostLookup(nullptr);
}

void TypingTextWidgetTest::iconColour_data()
{
    QTest::addColumn<bool>("hasDevice");
    QTest::addColumn<QString>("background");
    QTest::addColumn<QString>("typingBack");
    QTest::addColumn<QString>("icon");
    QTest::addColumn<QString>("label");
    QTest::newRow("gradient keeps the default")
        << true << QStringLiteral("qlineargradient(x1:0, y1:0)") << QString() << QStringLiteral("#f8811f")
        << QStringLiteral("#f8811f");
    QTest::newRow("hash put in front") << true << QStringLiteral("ff0000") << QString()
                                       << QStringLiteral("#ff0000") << QStringLiteral("#f8811f");
    QTest::newRow("hash kept") << true << QStringLiteral("#00ff00") << QStringLiteral("0000ff")
                               << QStringLiteral("#00ff00") << QStringLiteral("#0000ff");
    QTest::newRow("no device") << false << QStringLiteral("ff0000") << QStringLiteral("00ff00")
                               << QStringLiteral("#f8811f") << QStringLiteral("#00ff00");
}

void TypingTextWidgetTest::iconColour()
{
    QFETCH(bool, hasDevice);
    QFETCH(QString, background);
    QFETCH(QString, typingBack);
    QFETCH(QString, icon);
    QFETCH(QString, label);
    auto context = productContext(background, typingBack);
    if (hasDevice)
        RunEnv::currentDevice = context.get();
    TypingTextWidget bubble(7, QStringLiteral("中文"));
    QCOMPARE(bubble.iconColor().name(), icon);
    bubble.setContext(context.get());
    QCOMPARE(bubble.modeLabel()->backColor().name(), label);
    QVERIFY(bubble.modeLabel()->styleSheet().contains(QStringLiteral("color: %1;").arg(label)));
}

void TypingTextWidgetTest::labelClickSwitchesOutputMode_data()
{
    QTest::addColumn<int>("before");
    QTest::addColumn<int>("afterOne");
    QTest::addColumn<int>("afterTwo");
    QTest::newRow("3") << 3 << 4 << 3;
    QTest::newRow("4") << 4 << 3 << 4;
    QTest::newRow("0") << 0 << 0 << 0;
    QTest::newRow("1") << 1 << 1 << 1;
    QTest::newRow("2") << 2 << 2 << 2;
}

void TypingTextWidgetTest::labelClickSwitchesOutputMode()
{
    QFETCH(int, before);
    QFETCH(int, afterOne);
    QFETCH(int, afterTwo);
    MouseSetting setting;
    setting.asr_typingOutputMode = before;
    auto first = productContext(QString(), QString());
    auto second = productContext(QString(), QString());
    first->setting = &setting;
    second->setting = &setting;
    TypingTextWidget bubble(7, QStringLiteral("中文"));
    // A second context must not add a second switch per click.
    bubble.setContext(first.get());
    bubble.setContext(second.get());
    click(bubble.modeLabel());
    QCOMPARE(setting.asr_typingOutputMode, afterOne);
    click(bubble.modeLabel(), Qt::RightButton);
    QCOMPARE(setting.asr_typingOutputMode, afterOne);
    click(bubble.modeLabel());
    QCOMPARE(setting.asr_typingOutputMode, afterTwo);
}

void TypingTextWidgetTest::clickWithoutLiveContextDoesNothing()
{
    MouseSetting setting;
    setting.asr_typingOutputMode = 3;
    TypingTextWidget bubble(7, QStringLiteral("中文"));
    click(bubble.modeLabel());
    QCOMPARE(setting.asr_typingOutputMode, 3);
    QVERIFY(bubble.modeLabel()->styleSheet().contains(QStringLiteral("color: #ffffff;")));

    auto context = productContext(QString(), QString());
    context->setting = &setting;
    bubble.setContext(context.get());
    // The device goes away; its settings record outlives it here.
    context.reset();
    click(bubble.modeLabel());
    QCOMPARE(setting.asr_typingOutputMode, 3);
}

void TypingTextWidgetTest::offlineNoticeUntilMouseLeaves()
{
    NetworkMonitor::setHostLookup([](const QString &) { return false; });
    TypingTextWidget bubble(7, QStringLiteral("中文"));
    bubble.start();
    QTRY_COMPARE(bubble.title(), QStringLiteral("网络异常"));
    QVERIFY(bubble.modeLabel()->styleSheet().contains(QStringLiteral("color: #ff0000;")));
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(bubble.modeLabel(), &leave);
    QCOMPARE(bubble.title(), QStringLiteral("中文"));
    // Applying a mode also replaces the notice.
    bubble.isNetworkOnline(false);
    QCOMPARE(bubble.title(), QStringLiteral("网络异常"));
    bubble.applyMode(8, QStringLiteral("中文 ⇀ 英文"));
    QCOMPARE(bubble.title(), QStringLiteral("中文 ⇀ 英文"));
    bubble.stop();
}

void TypingTextWidgetTest::onlyLatestStartVerdictApplies()
{
    // The two look-ups of the first check are held and answer offline after the second check
    // (online) has been applied. Detached look-up threads outlive the test: their state is static.
    static std::atomic<int> calls{0};
    static std::atomic<int> returned{0};
    static std::atomic<bool> release{false};
    NetworkMonitor::setHostLookup([](const QString &) {
        const bool held = calls.fetch_add(1) < 2;
        while (held && !release.load())
            QThread::msleep(5);
        ++returned;
        return !held;
    });
    TypingTextWidget bubble(7, QStringLiteral("中文"));
    bubble.start();
    QTRY_COMPARE(calls.load(), 2);
    bubble.start();
    QTRY_COMPARE(returned.load(), 2);
    QTRY_COMPARE(bubble.title(), QStringLiteral("中文"));
    release = true;
    QTRY_COMPARE(returned.load(), 4);
    QTest::qWait(300);
    QCOMPARE(bubble.title(), QStringLiteral("中文"));
    QVERIFY(!bubble.modeLabel()->styleSheet().contains(QStringLiteral("#ff0000")));
}

void TypingTextWidgetTest::verdictForDeletedBubbleIsDropped()
{
    static std::atomic<int> asked{0};
    NetworkMonitor::setHostLookup([](const QString &) {
        ++asked;
        return false;
    });
    auto *bubble = new TypingTextWidget(16, QStringLiteral("语音搜索"));
    bubble->start();
    delete bubble;
    QTRY_COMPARE(asked.load(), 2);
    // The queued verdict reaches no deleted widget (the sanitizer would report it).
    QTest::qWait(300);
}

void TypingTextWidgetTest::levelBarWidth_data()
{
    QTest::addColumn<int>("level");
    QTest::addColumn<double>("share");
    QTest::newRow("0") << 0 << 0.0;
    QTest::newRow("quiet block") << -2 << 0.0;
    QTest::newRow("10") << 10 << 0.25;
    QTest::newRow("20") << 20 << 1.0;
    QTest::newRow("above 20") << 30 << 1.0;
}

void TypingTextWidgetTest::levelBarWidth()
{
    QFETCH(int, level);
    QFETCH(double, share);
    TypingTextWidget bubble(7, QStringLiteral("中文"));
    auto context = productContext(QString(), QStringLiteral("ff0000"));
    bubble.setContext(context.get());
    bubble.setVolumeLevel(level);
    QCOMPARE(bubble.volumeLevel(), level);
    CustomLabel *label = bubble.modeLabel();
    const int expected = static_cast<int>(share * label->width());
    QCOMPARE(label->barWidth(), expected);
    QVERIFY(qAbs(barPixels(label) - expected) <= 1);
}

void TypingTextWidgetTest::textLine()
{
    TypingTextWidget bubble(7, QStringLiteral("中文"));
    bubble.show();
    bubble.updateText(QStringLiteral("你好"));
    QVERIFY(bubble.textLine()->isVisible());
    QCOMPARE(bubble.text(), QStringLiteral("你好"));
    // The same text again changes nothing, not even after someone else changed the line.
    bubble.textLine()->setText(QStringLiteral("other"));
    bubble.updateText(QStringLiteral("你好"));
    QCOMPARE(bubble.text(), QStringLiteral("other"));
    bubble.updateText(QString());
    QVERIFY(!bubble.textLine()->isVisible());
    bubble.stop();
    QVERIFY(bubble.isHidden());
    QCOMPARE(bubble.text(), QString());
}

void TypingTextWidgetTest::nextRunWithTheSameWords_data()
{
    QTest::addColumn<bool>("throughSearch");
    QTest::newRow("bubble") << false;
    QTest::newRow("voice search") << true;
}

// Two runs that recognise the same words: the second starts with no text line and shows the
// words again.
void TypingTextWidgetTest::nextRunWithTheSameWords()
{
    QFETCH(bool, throughSearch);
    NetworkMonitor::setHostLookup([](const QString &) { return true; });
    KelvarinTest::UrlRecorder urls;
    DeviceContext context;
    SearchImp search;
    search.setContext(&context);
    TypingTextWidget plain(7, QStringLiteral("中文"));
    TypingTextWidget *bubble = throughSearch ? search.dialog() : &plain;
    const QString words = QStringLiteral("天气");
    const auto start = [&] {
        if (throughSearch)
            search.startHandle();
        else
            bubble->start();
    };
    const auto result = [&] {
        if (!throughSearch) {
            bubble->updateText(words);
            return;
        }
        AsrResult recognised;
        recognised.text = words;
        recognised.finishText = words;
        recognised.isCorrectFinish = true;
        auto data = QSharedPointer<WorkData>::create(&context);
        data->nodeType = NodeType_Asr;
        data->payload = &recognised;
        search.messageHandle(data);
    };
    const auto stop = [&] {
        if (throughSearch)
            search.stopHandle();
        else
            bubble->stop();
    };

    start();
    result();
    QTRY_COMPARE(bubble->text(), words);
    QVERIFY(bubble->textLine()->isVisible());
    stop();
    start();
    QVERIFY(bubble->isVisible());
    QVERIFY(!bubble->textLine()->isVisible());
    result();
    QTRY_COMPARE(bubble->text(), words);
    QVERIFY(bubble->textLine()->isVisible());
    stop();
}

void TypingTextWidgetTest::showingKeepsFocus()
{
    if (!XDisplayTools::available())
        QSKIP("No X display with xdotool");
    NetworkMonitor::setHostLookup([](const QString &) { return true; });
    QLineEdit editor;
    QVERIFY(XDisplayTools::showAndFocus(&editor));
    const QString before = XDisplayTools::xdotoolOutput({QStringLiteral("getwindowfocus")});
    QVERIFY(!before.isEmpty());
    TypingTextWidget bubble(7, QStringLiteral("中文"));
    bubble.start();
    QVERIFY(QTest::qWaitForWindowExposed(&bubble));
    QTest::qWait(200);
    QCOMPARE(XDisplayTools::xdotoolOutput({QStringLiteral("getwindowfocus")}), before);
    bubble.stop();
}

void TypingTextWidgetTest::firstShowStandsInside_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("typeImp"); // placed and shown by the typing node's first start
    QTest::newRow("中文") << 7 << QStringLiteral("中文") << false;
    QTest::newRow("English") << 7 << QStringLiteral("English") << false;
    QTest::newRow("语音搜索") << 16 << QStringLiteral("语音搜索") << false;
    QTest::newRow("first start of the typing node") << 7 << QString() << true;
}

// Placed while hidden, the bubble keeps its place once shown: from its first show its right and
// bottom edges stand 40 px inside the available area.
void TypingTextWidgetTest::firstShowStandsInside()
{
    QFETCH(int, mode);
    QFETCH(QString, text);
    QFETCH(bool, typeImp);
    NetworkMonitor::setHostLookup([](const QString &) { return true; });
    BaseSetting setting;
    DeviceContext context;
    context.setting = &setting;
    std::unique_ptr<TypeImp> node;
    std::unique_ptr<TypingTextWidget> own;
    TypingTextWidget *bubble = nullptr;
    if (typeImp) {
        node = std::make_unique<TypeImp>(&context);
        QVERIFY(node->startHandle());
        bubble = node->dialog();
    } else {
        own = std::make_unique<TypingTextWidget>(mode, text);
        own->start();
        bubble = own.get();
    }
    QVERIFY(QTest::qWaitForWindowExposed(bubble));
    const QRect area = bubble->screen()->availableGeometry();
    QVERIFY(bubble->width() >= bubble->minimumSizeHint().width());
    QCOMPARE(bubble->frameGeometry().right(), area.right() - 40);
    QCOMPARE(bubble->frameGeometry().bottom(), area.bottom() - 40);
    if (node)
        node->stopHandle();
    else
        own->stop();
}

void TypingTextWidgetTest::newestWordsStayVisible_data()
{
    QTest::addColumn<int>("sentences");
    QTest::newRow("2") << 2;
    QTest::newRow("8") << 8;
    QTest::newRow("20") << 20;
}

// However long the partial result, the text line shows its last sentence whole, leaving out the
// start, and the bubble stays inside the available area.
void TypingTextWidgetTest::newestWordsStayVisible()
{
    QFETCH(int, sentences);
    NetworkMonitor::setHostLookup([](const QString &) { return true; });
    QString text;
    QString last;
    for (int i = 1; i <= sentences; ++i) {
        last = QStringLiteral("第%1句话说的是今天的天气很好，我们一起去公园散步。").arg(i);
        text += last;
    }
    TypingTextWidget bubble(7, QStringLiteral("中文"));
    bubble.start();
    QVERIFY(QTest::qWaitForWindowExposed(&bubble));
    bubble.updateText(text);
    QCoreApplication::processEvents();
    QLabel *line = bubble.textLine();
    QVERIFY(line->isVisible());
    QVERIFY2(line->text().endsWith(last), qPrintable(line->text()));
    QVERIFY2(
        line->heightForWidth(line->width()) <= line->height(),
        qPrintable(QStringLiteral("%1 > %2").arg(line->heightForWidth(line->width())).arg(line->height())));
    if (sentences == 2)
        QCOMPARE(line->text(), text);
    const QRect area = bubble.screen()->availableGeometry();
    QVERIFY(area.contains(bubble.frameGeometry()));
    bubble.stop();
}

KELVARIN_TEST_MAIN(TypingTextWidgetTest)
#include "tst_app_typing_text_widget_x11.moc"
