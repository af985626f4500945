// The translation dialog against the fake Baidu service behind the program's translation client,
// with a held text-to-speech service for reading aloud.
#include "FakeHttpServer.h"
#include "FakeTranslationServices.h"
#include "LangHelper.h"
#include "LogCapture.h"
#include "TestMain.h"
#include "config/BaseSetting.h"
#include "config/Configurations.h"
#include "config/Engines.h"
#include "config/language/Languages.h"
#include "device/DeviceContext.h"
#include "device/ProductInfo.h"
#include "form/floating/TranslationDialog.h"
#include "form/floating/TranslationForm.h"
#include "orm/http/HttpClient.h"
#include "qui/Toast.h"
#include "qui/control/AnimationButton.h"
#include "qui/control/ClickableLabel.h"
#include "qui/control/I18nTextEdit.h"
#include "qui/control/ZComboBox.h"
#include "util/NetworkMonitor.h"
#include "util/StatUtil.h"

#include <QAction>
#include <QScreen>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTextBlock>
#include <QToolButton>

#include <algorithm>
#include <atomic>
#include <memory>

using namespace KelvarinTest;
namespace FT = KelvarinTest::FakeTranslation;

namespace {

const QString kPlayIcon = QStringLiteral(":/resource/image/screenshot/translate_play.png");
const QString kPlayingIcon = QStringLiteral(":/resource/image/screenshot/translate_play_2.png");

bool showsIcon(const QAbstractButton *button, const QString &path)
{
    return button->icon().pixmap(24, 24).toImage() == QIcon(path).pixmap(24, 24).toImage();
}

// The point size every character of the area is drawn at.
QList<int> pointSizes(const QTextEdit *edit)
{
    QList<int> sizes;
    for (QTextBlock block = edit->document()->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat format = it.fragment().charFormat();
            sizes << (format.hasProperty(QTextFormat::FontPointSize)
                          ? int(format.fontPointSize())
                          : edit->document()->defaultFont().pointSize());
        }
    }
    return sizes;
}

struct Device
{
    Device() { context.setting = &setting; }
    BaseSetting setting;
    DeviceContext context;
};

} // namespace

class TestTranslationDialog : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void iconClickOpensAndTranslates();
    void iconClickKeepsTheDialogOnScreen_data();
    void iconClickKeepsTheDialogOnScreen();
    void sourceComboOfSelectToTranslate();
    void screenshotCombos();
    void emptyLanguagesUseTheSettings();
    void refreshWithTheSameLanguageRebuildsNothing();
    void largeTextSize();
    void showingAgainDoesNotRescale();
    void readAloudWithoutResult();
    void readAloudStopsOnPressAndHide();
    void destroyedWhilePlayingAndTranslating();
    void failedTranslationChangesNothing();
    void offlineSendsNothing();
    void networkCheckRunsOnAWorker();
    void titleBarColour_data();
    void titleBarColour();
    void logsHoldNoTexts();

private:
    void translated(TranslationDialog &dialog, const QString &from, const QString &to);

    std::unique_ptr<FT::Stage> m_stage;
    FakeHttpServer m_tts;
    std::atomic<bool> m_online{true};
    Device m_device;
};

void TestTranslationDialog::initTestCase()
{
    NetworkMonitor::setHostLookup([this](const QString &) { return m_online.load(); });
    m_stage = std::make_unique<FT::Stage>(QStringLiteral("dialog-baidu"), QStringList{"ta", "tb"});
    Languages *languages = Languages::get();
    languages->addLanguage(Engines::BAIDU_OCR, QStringLiteral("OCR英,t-ENG"), QStringLiteral("ENG"),
                           QStringLiteral("OCR英"), 0);
    languages->addLanguage(Engines::BAIDU_OCR, QStringLiteral("OCR日,t-JAP"), QStringLiteral("JAP"),
                           QStringLiteral("OCR日"), 0);
    // Both target languages can be read aloud.
    for (const QString code : {"ta", "tb"})
        languages->addLanguage(Engines::GOOGLE_TTS, FT::Stage::paramText(code), code + QStringLiteral("-TTS"),
                               QStringLiteral("tts"), 0);
    m_tts.setHandler([](const FakeHttpRequest &) { return FakeHttpReply::held(); });
    Configurations::get()->appConfig.ttsServer = m_tts.url(QStringLiteral("/tts"));
    Configurations::get()->appConfig.language = QStringLiteral("zh_CN");
}

void TestTranslationDialog::init()
{
    m_online = true;
    m_stage->reset();
    m_device.setting = BaseSetting();
    m_device.setting.getword_tranToLanguage = QStringLiteral("ta");
    m_device.setting.snapshot_ocrLanguage = QStringLiteral("ENG");
    m_device.setting.snapshot_tranToLanguage = QStringLiteral("ta");
}

void TestTranslationDialog::cleanup()
{
    m_tts.releaseHeld();
    m_stage->server().releaseHeld();
    QTRY_COMPARE_WITH_TIMEOUT(HttpClient::requestsInFlight(), 0, 20000);
    StatUtil::setObserver(nullptr);
}

// Waits for the result of a translation with these languages.
void TestTranslationDialog::translated(TranslationDialog &dialog, const QString &from, const QString &to)
{
    const int before = m_stage->requests().size();
    dialog.translate(from, to);
    QTRY_COMPARE_WITH_TIMEOUT(m_stage->requests().size(), before + 1, 20000);
    QTRY_COMPARE_WITH_TIMEOUT(dialog.translationText(), QStringLiteral("T(%1)").arg(dialog.sourceText()),
                              20000);
}

void TestTranslationDialog::iconClickOpensAndTranslates()
{
    QStringList functions;
    StatUtil::setObserver([&functions](const StatUtil::StatEvent &event) {
        if (const auto *f = dynamic_cast<const StatUtil::FunctionEvent *>(&event))
            functions << f->function;
    });
    TranslationDialog dialog(0, &m_device.context, QStringLiteral("getword_tranFromLanguage"),
                             QStringLiteral("getword_tranToLanguage"));
    dialog.move(0, 0);
    dialog.show();
    QVERIFY(!dialog.isIconHidden());
    QVERIFY(dialog.isDialogHidden());
    QCOMPARE(dialog.iconButton()->size(), QSize(62, 62));
    // Only the icon shows: the window is the icon's size.
    QCOMPARE(dialog.size(), QSize(62, 62));
    dialog.setSourceText(QStringLiteral("hello"));

    QTest::mouseClick(dialog.iconButton(), Qt::LeftButton);
    QVERIFY(dialog.isIconHidden());
    QVERIFY(!dialog.isDialogHidden());
    QVERIFY2(dialog.width() >= 620 && dialog.height() >= 465,
             qPrintable(QStringLiteral("%1 x %2").arg(dialog.width()).arg(dialog.height())));
    QCOMPARE(functions, QStringList{StatUtil::functionName(10)});
    QTRY_COMPARE_WITH_TIMEOUT(m_stage->requests().size(), 1, 20000);
    QCOMPARE(m_stage->requests().first().text, QStringLiteral("hello"));
    QCOMPARE(m_stage->requests().first().from, QStringLiteral("auto"));
    QCOMPARE(m_stage->requests().first().to, QStringLiteral("ta"));
    QTRY_COMPARE_WITH_TIMEOUT(dialog.translationText(), QStringLiteral("T(hello)"), 20000);
}

void TestTranslationDialog::iconClickKeepsTheDialogOnScreen_data()
{
    QTest::addColumn<QPoint>("offset"); // from the room's bottom-right corner, less the dialog size
    QTest::addColumn<bool>("moves");
    QTest::newRow("fits") << QPoint(-10, -10) << false;
    QTest::newRow("fits exactly") << QPoint(0, 0) << false;
    QTest::newRow("past the right edge") << QPoint(40, -10) << true;
    QTest::newRow("past the bottom edge") << QPoint(-10, 40) << true;
    QTest::newRow("past both") << QPoint(60, 60) << true;
}

void TestTranslationDialog::iconClickKeepsTheDialogOnScreen()
{
    QFETCH(QPoint, offset);
    QFETCH(bool, moves);
    TranslationDialog dialog(0, &m_device.context, QStringLiteral("getword_tranFromLanguage"),
                             QStringLiteral("getword_tranToLanguage"));
    dialog.show();
    // The size it opens to; shown, it has the icon's.
    dialog.setDialogHidden(false);
    dialog.setIconHidden(true);
    const QSize open = dialog.size();
    dialog.setIconHidden(false);
    dialog.setDialogHidden(true);
    QCOMPARE(dialog.size(), dialog.iconButton()->size());
    const QRect room = QGuiApplication::primaryScreen()->availableGeometry();
    const QPoint fitted(room.right() - open.width(), room.bottom() - open.height());
    const QPoint start = fitted + offset;
    dialog.move(start);
    QCOMPARE(dialog.pos(), start);
    QTest::mouseClick(dialog.iconButton(), Qt::LeftButton);
    QCOMPARE(dialog.pos(), moves ? QPoint(qMin(start.x(), fitted.x()), qMin(start.y(), fitted.y())) : start);
    QCOMPARE(dialog.size(), open);
    QVERIFY(room.contains(dialog.geometry()));
}

void TestTranslationDialog::sourceComboOfSelectToTranslate()
{
    TranslationDialog dialog(0, &m_device.context, QStringLiteral("getword_tranFromLanguage"),
                             QStringLiteral("getword_tranToLanguage"));
    const ZComboBox *source = dialog.form()->cbTranslationLangFrom;
    QCOMPARE(source->count(), 1);
    QCOMPARE(source->itemData(0).toString(), QStringLiteral("auto"));
    QCOMPARE(source->itemText(0),
             LangHelper::getUIString(QStringLiteral("i18n_automatic"), QStringLiteral("自动")));
    QCOMPARE(dialog.form()->cbTranslationLangTo->currentData().toString(), QStringLiteral("ta"));
}

void TestTranslationDialog::screenshotCombos()
{
    TranslationDialog dialog(1, &m_device.context, QStringLiteral("snapshot_ocrLanguage"),
                             QStringLiteral("snapshot_tranToLanguage"));
    dialog.setSourceText(QStringLiteral("ocr text"));
    ZComboBox *source = dialog.form()->cbTranslationLangFrom;
    ZComboBox *target = dialog.form()->cbTranslationLangTo;
    QCOMPARE(source->currentData().toString(), QStringLiteral("ENG"));
    QSignalSpy again(&dialog, &TranslationDialog::reSnapShotTranslation);

    source->setCurrentIndex(source->findData(QStringLiteral("JAP")));
    QCOMPARE(m_device.setting.snapshot_ocrLanguage, QStringLiteral("JAP"));
    QCOMPARE(again.size(), 1);
    QCOMPARE(dialog.translateCount(), 0);

    target->setCurrentIndex(target->findData(QStringLiteral("tb")));
    QCOMPARE(m_device.setting.snapshot_tranToLanguage, QStringLiteral("tb"));
    QCOMPARE(again.size(), 1);
    QTRY_COMPARE_WITH_TIMEOUT(m_stage->requests().size(), 1, 20000);
    QCOMPARE(m_stage->requests().first().from, QStringLiteral("JAP"));
    QCOMPARE(m_stage->requests().first().to, QStringLiteral("tb"));
}

void TestTranslationDialog::emptyLanguagesUseTheSettings()
{
    TranslationDialog dialog(1, &m_device.context, QStringLiteral("snapshot_ocrLanguage"),
                             QStringLiteral("snapshot_tranToLanguage"));
    m_device.setting.snapshot_tranToLanguage = QStringLiteral("tb");
    dialog.setSourceText(QStringLiteral("l1,l2"));
    translated(dialog, QString(), QString());
    QCOMPARE(m_stage->requests().first().from, QStringLiteral("ENG"));
    QCOMPARE(m_stage->requests().first().to, QStringLiteral("tb"));
}

void TestTranslationDialog::refreshWithTheSameLanguageRebuildsNothing()
{
    TranslationDialog dialog(1, &m_device.context, QStringLiteral("snapshot_ocrLanguage"),
                             QStringLiteral("snapshot_tranToLanguage"));
    ZComboBox *target = dialog.form()->cbTranslationLangTo;
    QSignalSpy changes(target, QOverload<int>::of(&QComboBox::currentIndexChanged));
    const int items = target->count();
    LogCapture log;
    dialog.refreshI18nUi();
    dialog.refreshI18nUi();
    QVERIFY(log.linesWith(QStringLiteral("refresh I18N ui")).isEmpty());
    QCOMPARE(changes.size(), 0);
    QCOMPARE(target->count(), items);
    QCOMPARE(dialog.translateCount(), 0);

    // A saved language that changed elsewhere is selected again, without a translation.
    m_device.setting.snapshot_tranToLanguage = QStringLiteral("tb");
    dialog.refreshI18nUi();
    QCOMPARE(target->currentData().toString(), QStringLiteral("tb"));
    QCOMPARE(dialog.translateCount(), 0);
    QCOMPARE(m_stage->requests().size(), 0);
}

void TestTranslationDialog::largeTextSize()
{
    TranslationDialog dialog(1, &m_device.context, QStringLiteral("snapshot_ocrLanguage"),
                             QStringLiteral("snapshot_tranToLanguage"));
    dialog.setSourceText(QStringLiteral("first line\nsecond line"));
    dialog.setTranslatedText(QStringLiteral("one\ntwo"));
    QAction *large = nullptr;
    for (QAction *action : dialog.form()->btnTextSize->actions()) {
        if (action->text() == LangHelper::getUIString(QStringLiteral("i18n_large"), QStringLiteral("大")))
            large = action;
    }
    QVERIFY(large);
    large->trigger();
    QCOMPARE(m_device.setting.translation_fontSize, 14);
    for (const QTextEdit *area : {static_cast<QTextEdit *>(dialog.form()->teText),
                                  static_cast<QTextEdit *>(dialog.form()->teTranslation)}) {
        const QList<int> sizes = pointSizes(area);
        QVERIFY(!sizes.isEmpty());
        QVERIFY2(std::all_of(sizes.begin(), sizes.end(), [](int size) { return size == 14; }),
                 qPrintable(area->objectName()));
    }
    QCOMPARE(dialog.sourceText(), QStringLiteral("first line\nsecond line"));
    QCOMPARE(dialog.translationText(), QStringLiteral("one\ntwo"));

    // The binder's refresh and a context handed over re-apply the saved size.
    m_device.setting.translation_fontSize = 9;
    dialog.refreshContext();
    QCOMPARE(pointSizes(dialog.form()->teText).first(), 9);
    m_device.setting.translation_fontSize = 12;
    dialog.setContext(&m_device.context);
    QCOMPARE(pointSizes(dialog.form()->teTranslation).first(), 12);
}

void TestTranslationDialog::showingAgainDoesNotRescale()
{
    TranslationDialog dialog(1, &m_device.context, QStringLiteral("snapshot_ocrLanguage"),
                             QStringLiteral("snapshot_tranToLanguage"));
    dialog.setDialogHidden(false);
    dialog.show();
    const QSize scaled = dialog.size();
    dialog.resize(scaled + QSize(33, 21));
    dialog.hide();
    dialog.show();
    QCOMPARE(dialog.size(), scaled + QSize(33, 21));
}

void TestTranslationDialog::readAloudWithoutResult()
{
    TranslationDialog dialog(0, &m_device.context, QStringLiteral("getword_tranFromLanguage"),
                             QStringLiteral("getword_tranToLanguage"));
    QSignalSpy tips(Toast::instance(), &Toast::tipRequested);
    dialog.setSourceText(QStringLiteral("text"));
    dialog.setTranslatedText(QStringLiteral("shown"));
    dialog.form()->btnPlay->click();
    QCOMPARE(tips.size(), 1);
    QCOMPARE(tips.first().at(0).toInt(), 1);
    QCOMPARE(tips.first().at(1).toString(), QStringLiteral("当前翻译语言不支持播报"));
    QVERIFY(!dialog.form()->btnPlay->isPlaying());
    QCOMPARE(m_tts.requestCount(), 0);
}

void TestTranslationDialog::readAloudStopsOnPressAndHide()
{
    TranslationDialog dialog(0, &m_device.context, QStringLiteral("getword_tranFromLanguage"),
                             QStringLiteral("getword_tranToLanguage"));
    dialog.show();
    dialog.setSourceText(QStringLiteral("source"));
    translated(dialog, QStringLiteral("tb"), QStringLiteral("ta"));
    AnimationButton *play = dialog.form()->btnPlay;
    AnimationButton *playSource = dialog.form()->btnPlaySource;
    QCOMPARE(dialog.playbackKey(play), QStringLiteral("TranslationDialogbtnPlay"));

    // A press while playing stops the playback under its key.
    const int before = m_tts.requestCount();
    play->click();
    QVERIFY(play->isPlaying());
    QVERIFY(showsIcon(play, kPlayingIcon));
    QVERIFY(m_tts.waitForRequests(before + 1));
    QVERIFY(m_tts.lastRequest().queryItems().toString().contains(QStringLiteral("ta-TTS")));
    play->click();
    QVERIFY(!play->isPlaying());
    QVERIFY(showsIcon(play, kPlayIcon));
    QTRY_COMPARE_WITH_TIMEOUT(HttpClient::requestsInFlight(), 0, 20000);

    // Hiding stops both.
    play->click();
    playSource->click();
    QVERIFY(play->isPlaying() && playSource->isPlaying());
    QVERIFY(m_tts.waitForRequests(before + 3));
    dialog.hide();
    QVERIFY(!play->isPlaying() && !playSource->isPlaying());
    QVERIFY(showsIcon(play, kPlayIcon) && showsIcon(playSource, kPlayIcon));
    QTRY_COMPARE_WITH_TIMEOUT(HttpClient::requestsInFlight(), 0, 20000);
}

// Read-aloud jobs and translation replies that end after the dialog went touch nothing of it.
void TestTranslationDialog::destroyedWhilePlayingAndTranslating()
{
    auto *dialog = new TranslationDialog(0, &m_device.context, QStringLiteral("getword_tranFromLanguage"),
                                         QStringLiteral("getword_tranToLanguage"));
    dialog->setSourceText(QStringLiteral("source"));
    translated(*dialog, QStringLiteral("tb"), QStringLiteral("ta"));
    const int before = m_tts.requestCount();
    dialog->form()->btnPlay->click();
    QVERIFY(m_tts.waitForRequests(before + 1));
    m_stage->setHolding(true);
    dialog->translate(QString(), QString());
    QTRY_COMPARE_WITH_TIMEOUT(m_stage->server().heldCount(), 1, 20000);
    LogCapture log;
    delete dialog;
    // The destructor stopped the playback: its request ends without the service answering.
    QTRY_COMPARE_WITH_TIMEOUT(HttpClient::requestsInFlight(), 1, 20000);
    QVERIFY(m_stage->releaseAt(0));
    QTRY_COMPARE_WITH_TIMEOUT(HttpClient::requestsInFlight(), 0, 20000);
    QTRY_COMPARE(log.linesWith(QStringLiteral("closed window dropped")).size(), 1);
}

void TestTranslationDialog::failedTranslationChangesNothing()
{
    TranslationDialog dialog(0, &m_device.context, QStringLiteral("getword_tranFromLanguage"),
                             QStringLiteral("getword_tranToLanguage"));
    dialog.setSourceText(QStringLiteral("word"));
    translated(dialog, QStringLiteral("auto"), QStringLiteral("ta"));
    QSignalSpy tips(Toast::instance(), &Toast::tipRequested);
    m_stage->setRefusing(true);
    dialog.setSourceText(QStringLiteral("other"));
    dialog.translate(QString(), QString());
    QTRY_COMPARE_WITH_TIMEOUT(tips.size(), 1, 20000);
    QCOMPARE(tips.first().at(0).toInt(), 1);
    QCOMPARE(tips.first().at(1).toString(),
             LangHelper::getUIString(QStringLiteral("i18n_translate_failed"), QStringLiteral("翻译失败")));
    QCOMPARE(dialog.translationText(), QStringLiteral("T(word)"));

    // The translate button too.
    dialog.form()->btnTranslate->click();
    QTRY_COMPARE_WITH_TIMEOUT(tips.size(), 2, 20000);
    QCOMPARE(dialog.translationText(), QStringLiteral("T(word)"));
}

void TestTranslationDialog::offlineSendsNothing()
{
    m_online = false;
    TranslationDialog dialog(0, &m_device.context, QStringLiteral("getword_tranFromLanguage"),
                             QStringLiteral("getword_tranToLanguage"));
    QSignalSpy tips(Toast::instance(), &Toast::tipRequested);
    dialog.setSourceText(QStringLiteral("word"));
    dialog.translate(QString(), QString());
    QTRY_COMPARE_WITH_TIMEOUT(tips.size(), 1, 20000);
    QCOMPARE(tips.first().at(0).toInt(), 1);
    QCOMPARE(tips.first().at(1).toString(), QStringLiteral("网络异常"));
    QCOMPARE(m_stage->requests().size(), 0);
}

// The name look-ups of the network test block a worker, never the GUI thread.
void TestTranslationDialog::networkCheckRunsOnAWorker()
{
    QSemaphore entered;
    QSemaphore go;
    std::atomic<bool> onGuiThread{false};
    QThread *gui = QThread::currentThread();
    NetworkMonitor::setHostLookup([&](const QString &) {
        onGuiThread = onGuiThread || QThread::currentThread() == gui;
        entered.release();
        return go.tryAcquire(1, 20000);
    });
    TranslationDialog dialog(0, &m_device.context, QStringLiteral("getword_tranFromLanguage"),
                             QStringLiteral("getword_tranToLanguage"));
    dialog.setSourceText(QStringLiteral("word"));
    dialog.translate(QString(), QString());
    QVERIFY(entered.tryAcquire(1, 20000));
    QCOMPARE(m_stage->requests().size(), 0);
    go.release(2);
    QTRY_COMPARE_WITH_TIMEOUT(dialog.translationText(), QStringLiteral("T(word)"), 20000);
    QVERIFY(!onGuiThread);
    NetworkMonitor::setHostLookup([this](const QString &) { return m_online.load(); });
}

void TestTranslationDialog::titleBarColour_data()
{
    QTest::addColumn<int>("kind"); // 0 no context, 1 no product, 2 product without colour, 3 coloured
    QTest::addColumn<QString>("colour");
    QTest::addColumn<QString>("style");
    QTest::addColumn<QColor>("pixel"); // at the bar's left end
    const QString standard = QStringLiteral("background-color: rgb(255, 159, 26);");
    const QColor orange(255, 159, 26);
    const QString gradient =
        QStringLiteral("qlineargradient(x1:0, y1:0, x2:1, y2:0, stop:0 #ff0000, stop:1 #0000ff)");
    QTest::newRow("no context") << 0 << QString() << standard << orange;
    QTest::newRow("no product") << 1 << QString() << standard << orange;
    QTest::newRow("product without colour") << 2 << QString() << standard << orange;
    QTest::newRow("product colour") << 3 << "12ab34" << QStringLiteral("background-color:#12ab34;")
                                    << QColor(0x12, 0xab, 0x34);
    QTest::newRow("product colour with #")
        << 3 << "#12ab34" << QStringLiteral("background-color:#12ab34;") << QColor(0x12, 0xab, 0x34);
    QTest::newRow("product gradient")
        << 3 << gradient << QStringLiteral("background-color:%1;").arg(gradient) << QColor(Qt::red);
}

void TestTranslationDialog::titleBarColour()
{
    QFETCH(int, kind);
    QFETCH(QString, colour);
    QFETCH(QString, style);
    QFETCH(QColor, pixel);
    DeviceContext context;
    if (kind >= 2) {
        auto product = std::make_shared<ProductInfo>();
        product->backgroundColor = colour;
        context.setCatalogueMatch(product, nullptr);
    }
    TranslationDialog dialog(1, kind == 0 ? nullptr : &context, QStringLiteral("snapshot_ocrLanguage"),
                             QStringLiteral("snapshot_tranToLanguage"));
    QCOMPARE(dialog.form()->fmTitleBar->styleSheet(), style);
    // The bar paints the colour: a declaration Qt cannot read would leave it see-through.
    QFrame *bar = dialog.form()->fmTitleBar;
    bar->resize(300, 32);
    const QColor painted = bar->grab().toImage().pixelColor(2, 16);
    QVERIFY2(painted.alpha() == 255 && qAbs(painted.red() - pixel.red()) <= 8 &&
                 qAbs(painted.green() - pixel.green()) <= 8 && qAbs(painted.blue() - pixel.blue()) <= 8,
             qPrintable(painted.name(QColor::HexArgb)));
    // Without settings nothing is translated.
    LogCapture log;
    dialog.translate(QString(), QString());
    QCOMPARE(log.linesAt(QsLogging::ErrorLevel, QStringLiteral("Not context is set!!")).size(), 1);
}

void TestTranslationDialog::logsHoldNoTexts()
{
    LogCapture log;
    TranslationDialog dialog(0, &m_device.context, QStringLiteral("getword_tranFromLanguage"),
                             QStringLiteral("getword_tranToLanguage"));
    dialog.setSourceText(QStringLiteral("private words"));
    translated(dialog, QStringLiteral("auto"), QStringLiteral("ta"));
    QVERIFY(!log.linesWith(QStringLiteral("resultLangTo = ")).isEmpty());
    QCOMPARE(log.linesWith(QStringLiteral("private words")), QStringList());
}

KELVARIN_TEST_MAIN(TestTranslationDialog)
#include "tst_app_translation_dialog.moc"
