// The typing translation dialog against the fake Baidu service behind the program's translation
// client, its replies released in the order each test chooses.
#include "FakeTranslationServices.h"
#include "LangHelper.h"
#include "LogCapture.h"
#include "TestMain.h"
#include "config/BaseSetting.h"
#include "config/Configurations.h"
#include "config/Engines.h"
#include "config/language/Languages.h"
#include "device/DeviceContext.h"
#include "form/floating/TranslationForm.h"
#include "form/floating/TypingTransDialog.h"
#include "orm/http/HttpClient.h"
#include "qui/Toast.h"
#include "qui/control/AnimationButton.h"
#include "qui/control/I18nTextEdit.h"
#include "qui/control/ZComboBox.h"

#include <QPushButton>
#include <QSignalSpy>

#include <memory>

using namespace KelvarinTest;
namespace FT = KelvarinTest::FakeTranslation;

namespace {

struct Device
{
    Device() { context.setting = &setting; }
    BaseSetting setting;
    DeviceContext context;
};

void fragment(TypingTransDialog &dialog, const QString &text)
{
    QVERIFY(QMetaObject::invokeMethod(&dialog, "setText", Qt::DirectConnection, Q_ARG(QString, text)));
}

} // namespace

class TestTypingTransDialog : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void resultsInFragmentOrder();
    void lateResultStaysWithItsRun_data();
    void lateResultStaysWithItsRun();
    void emptyFragmentSendsNothing();
    void sendOnceAndClose();
    void sourceComboShowsTheSpeechLanguage();
    void newTargetTranslatesTheWholeSource();
    void failedFragmentIsNotAppended();
    void resultAfterTheDialogWentIsDropped();
    void bodyIsOpaqueWhite();

private:
    std::unique_ptr<FT::Stage> m_stage;
    Device m_device;
};

void TestTypingTransDialog::initTestCase()
{
    m_stage = std::make_unique<FT::Stage>(QStringLiteral("typing-dialog-baidu"), QStringList{"ta", "tb"});
    Configurations::get()->appConfig.language = QStringLiteral("zh_CN");
    // Two speech-recognition languages for the source combo.
    Engines::get()->addEngine(QStringLiteral("typing-dialog-asr"), QStringLiteral("asr"), QStringLiteral("a"),
                              QString(), QString(), Engines::AIUI, Engines::ASR);
    for (const QString code : {"sa", "sb"}) {
        const QString param = QStringLiteral("识别-%1,t-%1").arg(code);
        Languages::get()->addLanguage(Engines::AIUI, param, code, QStringLiteral("识别-%1").arg(code), 0);
        Languages::get()->addLanguageSetting(param, QStringLiteral("ASR"), 1,
                                             QStringLiteral("typing-dialog-asr,AIUI"));
    }
}

void TestTypingTransDialog::init()
{
    m_stage->reset();
    m_device.setting = BaseSetting();
    m_device.setting.translation_fromLanguage = QStringLiteral("zh");
    m_device.setting.translation_toLanguage = QStringLiteral("ta");
    m_device.setting.asr_languageAndAccent = QStringLiteral("sb");
}

void TestTypingTransDialog::cleanup()
{
    m_stage->server().releaseHeld();
    QTRY_COMPARE_WITH_TIMEOUT(HttpClient::requestsInFlight(), 0, 20000);
}

void TestTypingTransDialog::resultsInFragmentOrder()
{
    TypingTransDialog dialog(&m_device.context, QStringLiteral("translation_fromLanguage"),
                             QStringLiteral("translation_toLanguage"));
    QSignalSpy sent(&dialog, &TypingTransDialog::textSent);
    dialog.show();
    m_stage->setHolding(true);
    for (const QString text : {"A", "B", "C"})
        fragment(dialog, text);
    QCOMPARE(dialog.sourceText(), QStringLiteral("ABC"));
    QTRY_COMPARE_WITH_TIMEOUT(m_stage->server().heldCount(), 3, 20000);
    for (const FT::Stage::Request &request : m_stage->requests()) {
        QCOMPARE(request.from, QStringLiteral("zh"));
        QCOMPARE(request.to, QStringLiteral("ta"));
    }
    // Held in arrival order of the requests, which need not be the order they were sent in.
    QStringList held;
    for (const FT::Stage::Request &request : m_stage->requests())
        held << request.text;
    const auto release = [&](const QString &text) {
        const int at = held.indexOf(text);
        QVERIFY(m_stage->releaseAt(at));
        held.removeAt(at);
        QTRY_COMPARE_WITH_TIMEOUT(HttpClient::requestsInFlight(), held.size(), 20000);
    };
    // The replies overtake each other: each result waits for the fragments before it.
    release(QStringLiteral("C"));
    QCOMPARE(dialog.translationText(), QString());
    release(QStringLiteral("A"));
    QCOMPARE(dialog.translationText(), QStringLiteral("T(A)"));
    // Sent before the last reply: typed whole once it is in.
    QTest::mouseClick(dialog.form()->btnSend, Qt::LeftButton);
    QVERIFY(dialog.isHidden());
    QCOMPARE(sent.size(), 0);
    release(QStringLiteral("B"));
    QCOMPARE(sent.size(), 1);
    QCOMPARE(sent.first().first().toString(), QStringLiteral("T(A)T(B)T(C)"));
    QCOMPARE(dialog.currentText(), QStringLiteral("T(A)T(B)T(C)"));
    QCOMPARE(dialog.translationText(), QString());
    QVERIFY(!dialog.sendWaitTimer()->isActive());
}

void TestTypingTransDialog::lateResultStaysWithItsRun_data()
{
    QTest::addColumn<bool>("sendFirst");
    QTest::newRow("send") << true;
    QTest::newRow("close") << false;
}

// Run 1 ends while its fragment is still being translated; run 2 follows.
void TestTypingTransDialog::lateResultStaysWithItsRun()
{
    QFETCH(bool, sendFirst);
    TypingTransDialog dialog(&m_device.context, QStringLiteral("translation_fromLanguage"),
                             QStringLiteral("translation_toLanguage"));
    QSignalSpy sent(&dialog, &TypingTransDialog::textSent);
    LogCapture log;
    dialog.show();
    m_stage->setHolding(true);
    fragment(dialog, QStringLiteral("old"));
    QTRY_COMPARE_WITH_TIMEOUT(m_stage->server().heldCount(), 1, 20000);
    QTest::mouseClick(sendFirst ? dialog.form()->btnSend : dialog.form()->btnClose, Qt::LeftButton);
    QVERIFY(dialog.isHidden());
    QCOMPARE(sent.size(), 0);
    if (sendFirst) {
        QVERIFY(dialog.sendWaitTimer()->isActive());
        QVERIFY(dialog.sendWaitTimer()->isSingleShot());
        QCOMPARE(dialog.sendWaitTimer()->interval(), HttpClient::defaultTimeout() + 1000);
    }
    QVERIFY(m_stage->releaseAt(0));
    QTRY_COMPARE_WITH_TIMEOUT(HttpClient::requestsInFlight(), 0, 20000);
    QCOMPARE(dialog.translationText(), QString());
    if (sendFirst) {
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent.first().first().toString(), QStringLiteral("T(old)"));
    } else {
        QCOMPARE(sent.size(), 0);
        QCOMPARE(log.linesWith(QStringLiteral("result for a closed run dropped")).size(), 1);
    }
    QVERIFY(!dialog.sendWaitTimer()->isActive());

    m_stage->setHolding(false);
    dialog.show();
    fragment(dialog, QStringLiteral("new"));
    QTRY_COMPARE_WITH_TIMEOUT(dialog.translationText(), QStringLiteral("T(new)"), 20000);
    QTest::mouseClick(dialog.form()->btnSend, Qt::LeftButton);
    QCOMPARE(sent.size(), sendFirst ? 2 : 1);
    QCOMPARE(sent.last().first().toString(), QStringLiteral("T(new)"));
}

void TestTypingTransDialog::emptyFragmentSendsNothing()
{
    TypingTransDialog dialog(&m_device.context, QStringLiteral("translation_fromLanguage"),
                             QStringLiteral("translation_toLanguage"));
    fragment(dialog, QString());
    QCOMPARE(HttpClient::requestsInFlight(), 0);
    QCOMPARE(m_stage->server().requestCount(), 0);
    QCOMPARE(dialog.sourceText(), QString());
    QCOMPARE(dialog.currentText(), QString());
}

void TestTypingTransDialog::sendOnceAndClose()
{
    TypingTransDialog dialog(&m_device.context, QStringLiteral("translation_fromLanguage"),
                             QStringLiteral("translation_toLanguage"));
    QSignalSpy sent(&dialog, &TypingTransDialog::textSent);
    QPushButton *send = dialog.form()->btnSend;
    QVERIFY(send);
    QCOMPARE(send->text(), LangHelper::getUIString(QStringLiteral("i18n_send"), QStringLiteral("发送")));
    dialog.show();
    fragment(dialog, QStringLiteral("hi"));
    QTRY_COMPARE_WITH_TIMEOUT(dialog.translationText(), QStringLiteral("T(hi)"), 20000);
    // The user corrects the translation before sending.
    dialog.form()->teTranslation->setPlainText(QStringLiteral("Hi there"));
    QTest::mouseClick(send, Qt::LeftButton);
    QCOMPARE(sent.size(), 1);
    QCOMPARE(sent.first().first().toString(), QStringLiteral("Hi there"));
    QVERIFY(dialog.isHidden());
    QCOMPARE(dialog.sourceText(), QString());
    QCOMPARE(dialog.translationText(), QString());

    // A later hide by Escape sends nothing the user did not send.
    dialog.show();
    fragment(dialog, QStringLiteral("more"));
    QTRY_COMPARE_WITH_TIMEOUT(dialog.translationText(), QStringLiteral("T(more)"), 20000);
    QTest::keyClick(&dialog, Qt::Key_Escape);
    QVERIFY(dialog.isHidden());
    QCOMPARE(sent.size(), 1);

    // Close sends nothing either.
    dialog.show();
    fragment(dialog, QStringLiteral("last"));
    QTRY_COMPARE_WITH_TIMEOUT(dialog.translationText(), QStringLiteral("T(last)"), 20000);
    QTest::mouseClick(dialog.form()->btnClose, Qt::LeftButton);
    QVERIFY(dialog.isHidden());
    QCOMPARE(sent.size(), 1);
    QCOMPARE(dialog.translationText(), QString());
    QCOMPARE(dialog.currentText(), QStringLiteral("T(hi)T(more)T(last)"));
}

void TestTypingTransDialog::sourceComboShowsTheSpeechLanguage()
{
    TypingTransDialog dialog(&m_device.context, QStringLiteral("translation_fromLanguage"),
                             QStringLiteral("translation_toLanguage"));
    const ZComboBox *source = dialog.form()->cbTranslationLangFrom;
    QVERIFY(!source->isEnabled());
    QVERIFY(source->findData(QStringLiteral("sa")) >= 0);
    QCOMPARE(source->currentData().toString(), QStringLiteral("sb"));
    QCOMPARE(dialog.form()->cbTranslationLangTo->currentData().toString(), QStringLiteral("ta"));
    QVERIFY(dialog.form()->fmIcon->isHidden());
    QVERIFY(dialog.form()->btnPlay->isHidden());
    QVERIFY(dialog.form()->btnPlaySource->isHidden());

    m_device.setting.asr_languageAndAccent = QStringLiteral("sa");
    dialog.refreshI18nUi();
    QCOMPARE(source->currentData().toString(), QStringLiteral("sa"));
    QCOMPARE(m_device.setting.translation_fromLanguage, QStringLiteral("zh"));
}

void TestTypingTransDialog::newTargetTranslatesTheWholeSource()
{
    TypingTransDialog dialog(&m_device.context, QStringLiteral("translation_fromLanguage"),
                             QStringLiteral("translation_toLanguage"));
    fragment(dialog, QStringLiteral("one "));
    fragment(dialog, QStringLiteral("two"));
    QTRY_COMPARE_WITH_TIMEOUT(dialog.currentText().size(), QStringLiteral("T(one )T(two)").size(), 20000);
    ZComboBox *target = dialog.form()->cbTranslationLangTo;
    target->setCurrentIndex(target->findData(QStringLiteral("tb")));
    QCOMPARE(m_device.setting.translation_toLanguage, QStringLiteral("tb"));
    QTRY_COMPARE_WITH_TIMEOUT(m_stage->requests().size(), 3, 20000);
    const FT::Stage::Request whole = m_stage->requests().last();
    QCOMPARE(whole.text, QStringLiteral("one two"));
    QCOMPARE(whole.from, QStringLiteral("zh"));
    QCOMPARE(whole.to, QStringLiteral("tb"));
    QTRY_COMPARE_WITH_TIMEOUT(dialog.translationText(), QStringLiteral("T(one two)"), 20000);
    // The fragments' translations are kept as they came.
    QVERIFY(dialog.currentText().contains(QStringLiteral("T(one )")));
}

void TestTypingTransDialog::failedFragmentIsNotAppended()
{
    TypingTransDialog dialog(&m_device.context, QStringLiteral("translation_fromLanguage"),
                             QStringLiteral("translation_toLanguage"));
    QSignalSpy sent(&dialog, &TypingTransDialog::textSent);
    QSignalSpy tips(Toast::instance(), &Toast::tipRequested);
    fragment(dialog, QStringLiteral("good"));
    QTRY_COMPARE_WITH_TIMEOUT(dialog.translationText(), QStringLiteral("T(good)"), 20000);
    m_stage->setRefusing(true);
    fragment(dialog, QStringLiteral("bad"));
    QTRY_COMPARE_WITH_TIMEOUT(tips.size(), 1, 20000);
    QCOMPARE(tips.first().at(0).toInt(), 1);
    QCOMPARE(dialog.translationText(), QStringLiteral("T(good)"));
    QCOMPARE(dialog.currentText(), QStringLiteral("T(good)"));
    dialog.show();
    QTest::mouseClick(dialog.form()->btnSend, Qt::LeftButton);
    QCOMPARE(sent.size(), 1);
    QCOMPARE(sent.first().first().toString(), QStringLiteral("T(good)"));
}

void TestTypingTransDialog::resultAfterTheDialogWentIsDropped()
{
    auto dialog =
        std::make_unique<TypingTransDialog>(&m_device.context, QStringLiteral("translation_fromLanguage"),
                                            QStringLiteral("translation_toLanguage"));
    m_stage->setHolding(true);
    fragment(*dialog, QStringLiteral("late"));
    QTRY_COMPARE_WITH_TIMEOUT(m_stage->server().heldCount(), 1, 20000);
    LogCapture log;
    dialog.reset();
    QVERIFY(m_stage->releaseAt(0));
    QTRY_COMPARE_WITH_TIMEOUT(HttpClient::requestsInFlight(), 0, 20000);
    QTRY_COMPARE(log.linesWith(QStringLiteral("closed window dropped")).size(), 1);
}

// The window is translucent for its rounded corners: the rows between the text areas paint
// white themselves, else they show black where no compositor blends them.
void TestTypingTransDialog::bodyIsOpaqueWhite()
{
    TypingTransDialog dialog(&m_device.context, QStringLiteral("translation_fromLanguage"),
                             QStringLiteral("translation_toLanguage"));
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    const QImage picture = dialog.grab().toImage();
    TranslationForm *form = dialog.form();
    for (QWidget *row :
         {static_cast<QWidget *>(form->fmButtons1), static_cast<QWidget *>(form->lbTranslationTitle),
          static_cast<QWidget *>(form->fmButtons)}) {
        const QPoint at = row->mapTo(&dialog, QPoint(row->width() - 4, row->height() / 2));
        QCOMPARE(picture.pixelColor(at), QColor(Qt::white));
    }
}

KELVARIN_TEST_MAIN(TestTypingTransDialog)
#include "tst_app_typing_trans_dialog.moc"
