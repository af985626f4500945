#include "LangHelper.h"
#include "TestMain.h"
#include "form/floating/TypingMicDialog.h"
#include "logic/businessLogic/workflow/recording/RecordImp.h"
#include "qui/control/BarVolume.h"

#include <QDir>
#include <QLabel>
#include <QTemporaryDir>
#include <QtTest>

// The microphone tip: icons and messages by function, bars, the second line, and its life in the
// recording node.
class TypingMicDialogTest : public QObject
{
    Q_OBJECT

private slots:
    void iconAndMessage_data();
    void iconAndMessage();
    void bars();
    void hideThenShowStartsClean();
    void recordingNodeShowsTip();
};

void TypingMicDialogTest::iconAndMessage_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("icon");
    QTest::addColumn<QString>("message");
    QTest::newRow("7, key found trimmed")
        << 7 << QStringLiteral(":/resource/image/tip_mic.png") << QStringLiteral("Voice typing");
    QTest::newRow("8") << 8 << QStringLiteral(":/resource/image/tip_translate.png")
                       << QStringLiteral("翻译打字");
    QTest::newRow("16") << 16 << QStringLiteral(":/resource/image/tip_search.png")
                        << QStringLiteral("语音搜索");
    QTest::newRow("5") << 5 << QStringLiteral(":/resource/image/tip_mic.png") << QString();
}

void TypingMicDialogTest::iconAndMessage()
{
    QFETCH(int, type);
    QFETCH(QString, icon);
    QFETCH(QString, message);
    QTemporaryDir folder;
    QFile file(folder.filePath(QStringLiteral("en.json")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(R"({"yydazi": "Voice typing"})");
    file.close();
    LangHelper::loadLangJson(folder.path() + QLatin1Char('/'), QStringLiteral("en"));
    TypingMicDialog tip(type, true);
    QCOMPARE(tip.iconStyle(),
             QStringLiteral("QLabel {border-image:url(%1);background-repeat: no-repeat;}").arg(icon));
    QCOMPARE(tip.message(), message);
    QCOMPARE(tip.timer().interval(), 200);
    QVERIFY(!tip.timer().isActive());
    LangHelper::loadLangJson(QStringLiteral("/nonexistent/"), QStringLiteral("en"));
}

void TypingMicDialogTest::bars()
{
    TypingMicDialog tip(7, false);
    QCOMPARE(tip.volume()->getStep(), 20);
    QVERIFY(!tip.volume()->isHorizontal());
    tip.setVolume(10);
    tip.setVolume(25);
    QCOMPARE(tip.volume()->getValue(), 10);
    tip.setVolume(20);
    QCOMPARE(tip.volume()->getValue(), 20);
}

void TypingMicDialogTest::hideThenShowStartsClean()
{
    TypingMicDialog tip(7, true);
    tip.showDialog();
    QVERIFY(tip.timer().isActive());
    tip.setVolume(12);
    tip.updateText(QStringLiteral("second line"));
    QVERIFY(tip.textLine()->isVisible());
    tip.hideDialog();
    QVERIFY(!tip.timer().isActive());
    QVERIFY(tip.isHidden());
    tip.showDialog();
    QCOMPARE(tip.volume()->getValue(), 0);
    QVERIFY(!tip.textLine()->isVisible());
    QCOMPARE(tip.textLine()->text(), QString());
    tip.hideDialog();
}

void TypingMicDialogTest::recordingNodeShowsTip()
{
    RecordImp node;
    TypingMicDialog *tip = node.micDialog();
    QVERIFY(tip->isHidden());
    node.startHandle();
    QVERIFY(tip->isVisible());
    QCOMPARE(tip->message(), QStringLiteral("开始录音"));
    QVERIFY(tip->timer().isActive());
    node.recordingVolume(57);
    QTRY_COMPARE(tip->volume()->getValue(), 11);
    node.stopHandle();
    QVERIFY(tip->isHidden());
    QCOMPARE(tip->volume()->getValue(), 0);
}

KELVARIN_TEST_MAIN(TypingMicDialogTest)
#include "tst_app_typing_mic_dialog.moc"
