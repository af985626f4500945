#include "TestMain.h"
#include "config/MouseSetting.h"
#include "config/PointerSetting.h"
#include "device/DeviceContext.h"
#include "form/floating/DoubleSubtitleWidget.h"
#include "form/floating/SubtitleWidget.h"

#include <QLabel>
#include <QPushButton>
#include <QtTest>

namespace {

const QString longText =
    QStringLiteral("the first words of a long speech ").repeated(20) + QStringLiteral("newest words");

// The colour at the middle of the bar's top row, over a white ground.
QColor paintedBackground(QWidget *bar)
{
    QImage image(bar->size(), QImage::Format_ARGB32);
    image.fill(Qt::white);
    bar->render(&image, QPoint(), QRegion(), QWidget::DrawWindowBackground);
    return image.pixelColor(image.width() / 2, 1);
}

} // namespace

// The two subtitle bars: line fitting, disabled translations, the pointer-only look and the
// channel routing.
class SubtitleWidgetTest : public QObject
{
    Q_OBJECT

private slots:
    void longTextKeepsNewestWords();
    void disabledTranslationsStayEmpty();
    void pointerLook();
    void mouseContextKeepsLook();
    void doubleBarChannels();
};

void SubtitleWidgetTest::longTextKeepsNewestWords()
{
    SubtitleWidget bar;
    bar.showText(longText);
    QVERIFY(bar.text().startsWith(QChar(0x2026)));
    QVERIFY(bar.text().endsWith(QStringLiteral("newest words")));
    QVERIFY(QFontMetrics(bar.textLine()->font()).horizontalAdvance(bar.text()) <= bar.width() - 60);
    bar.showTranslatedText(longText);
    QVERIFY(bar.translatedText().startsWith(QChar(0x2026)));
    bar.showText(QStringLiteral("short"));
    QCOMPARE(bar.text(), QStringLiteral("short"));

    DoubleSubtitleWidget meeting;
    meeting.showText(1, longText);
    QVERIFY(meeting.text().startsWith(QChar(0x2026)));
    QVERIFY(meeting.text().endsWith(QStringLiteral("newest words")));
}

void SubtitleWidgetTest::disabledTranslationsStayEmpty()
{
    PointerSetting setting;
    setting.subtitle_ui_identify_disable = true;
    DeviceContext context;
    context.setting = &setting;
    SubtitleWidget bar;
    bar.setContext(&context);
    bar.showText(QStringLiteral("hallo"));
    bar.showTranslatedText(QStringLiteral("hello"));
    QCOMPARE(bar.text(), QStringLiteral("hallo"));
    QCOMPARE(bar.translatedText(), QString());

    DoubleSubtitleWidget meeting;
    meeting.setContext(&context);
    meeting.showText(0, QStringLiteral("hallo"));
    meeting.showSecondLine(1, QStringLiteral("hello"));
    meeting.showSecondLine(0, QStringLiteral("hello"));
    QCOMPARE(meeting.text(), QStringLiteral("hallo"));
    QCOMPARE(meeting.translatedText(1), QString());
    QCOMPARE(meeting.translatedText(0), QString());
}

void SubtitleWidgetTest::pointerLook()
{
    PointerSetting setting;
    setting.deviceName = QStringLiteral("pointer");
    setting.subtitle_ui_fontSize = 31;
    setting.subtitle_ui_identify_fontColor = QStringLiteral("#00ff00");
    setting.subtitle_ui_translate_fontColor = QStringLiteral("#0000ff");
    setting.subtitle_ui_bakColor = QStringLiteral("#ff0000");
    DeviceContext context;
    context.setting = &setting;
    SubtitleWidget bar;
    bar.setContext(&context);
    QCOMPARE(bar.textLine()->font().pointSize(), 31);
    QCOMPARE(bar.textLine()->styleSheet(), QStringLiteral("color:#00ff00;"));
    QCOMPARE(bar.translationLine()->styleSheet(), QStringLiteral("color:#0000ff;"));
    QCOMPARE(bar.translationLine()->font().pointSize(), 31);
    const QColor painted = paintedBackground(&bar);
    QVERIFY2(painted.red() > 240 && painted.green() < 140 && painted.green() > 110,
             qPrintable(painted.name()));
}

void SubtitleWidgetTest::mouseContextKeepsLook()
{
    MouseSetting setting;
    setting.deviceName = QStringLiteral("mouse");
    DeviceContext context;
    context.setting = &setting;
    SubtitleWidget bar;
    const QString style = bar.textLine()->styleSheet();
    const int size = bar.textLine()->font().pointSize();
    bar.setContext(&context);
    bar.updateStyle();
    QCOMPARE(bar.textLine()->styleSheet(), style);
    QCOMPARE(bar.textLine()->font().pointSize(), size);
    QCOMPARE(paintedBackground(&bar), QColor(Qt::white));
}

void SubtitleWidgetTest::doubleBarChannels()
{
    MouseSetting setting;
    setting.double_subtitle_ui_fontSize = 27;
    setting.double_subtitle_ui_record_fontColor = QStringLiteral("#123456");
    DeviceContext context;
    context.setting = &setting;
    DoubleSubtitleWidget meeting;
    meeting.setContext(&context);
    QCOMPARE(meeting.textLine()->font().pointSize(), 27);
    QCOMPARE(meeting.textLine()->styleSheet(), QStringLiteral("color:#123456;"));
    QVERIFY(meeting.menuButton()->isHidden());
    QVERIFY(!meeting.exitButton()->isHidden());
    QCOMPARE(meeting.exitButton()->size(), QSize(32, 32));

    meeting.showSecondLine(1, QStringLiteral("one"));
    meeting.showSecondLine(0, QStringLiteral("zero"));
    QCOMPARE(meeting.translatedText(1), QStringLiteral("one"));
    QCOMPARE(meeting.translatedText(0), QStringLiteral("zero"));
    meeting.showSecondLine(2, QStringLiteral("two"));
    QCOMPARE(meeting.translatedText(1), QStringLiteral("one"));
    QCOMPARE(meeting.translatedText(0), QStringLiteral("zero"));
    meeting.showText(2, QStringLiteral("any channel"));
    QCOMPARE(meeting.text(), QStringLiteral("any channel"));
    meeting.clearText();
    QCOMPARE(meeting.text(), QString());
    QCOMPARE(meeting.translatedText(1), QString());
    QCOMPARE(meeting.translatedText(0), QString());
}

KELVARIN_TEST_MAIN(SubtitleWidgetTest)
#include "tst_app_subtitle_widget.moc"
