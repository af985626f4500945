#include "TestMain.h"
#include "form/floating/MouseKeyStatusWidget.h"
#include "form/floating/RecordVolumeDialog.h"
#include "logic/businessLogic/AudioRecordBL.h"
#include "orm/data/AudioRecordVO.h"
#include "qui/control/BarVolume.h"

#include <QLabel>
#include <QtTest>

#include <thread>

// The record volume box (time and meter) and the mouse-key badge.
class RecordVolumeDialogTest : public QObject
{
    Q_OBJECT

private slots:
    void timeText_data();
    void timeText();
    void levels_data();
    void levels();
    void levelOnlyKeepsHidden();
    void queuedFromAudioThreadReadsNoRecord();
    void badgeKinds();
};

void RecordVolumeDialogTest::timeText_data()
{
    QTest::addColumn<QString>("recordTime");
    QTest::addColumn<QString>("shown");
    QTest::newRow("3725 s") << QStringLiteral("2026-03-01 09:00:00") << QStringLiteral("1 : 2 : 5");
    QTest::newRow("5 min 7 s") << QStringLiteral("2026-03-01 09:56:58") << QStringLiteral("0 : 5 : 7");
    QTest::newRow("unparsable") << QStringLiteral("01.03.2026") << QStringLiteral("0 : 0 : 0");
}

void RecordVolumeDialogTest::timeText()
{
    QFETCH(QString, recordTime);
    QFETCH(QString, shown);
    RecordVolumeDialog dialog;
    const QDateTime now =
        QDateTime::fromString(QStringLiteral("2026-03-01 10:02:05"), QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    dialog.setClock([now] { return now; });
    QVERIFY(dialog.isHidden());
    dialog.recording(nullptr, 40, recordTime);
    QVERIFY(dialog.isVisible());
    QCOMPARE(dialog.timeText(), QStringLiteral("<font color=white>%1</font>").arg(shown));
}

void RecordVolumeDialogTest::levels_data()
{
    QTest::addColumn<int>("db");
    QTest::addColumn<int>("bars");
    QTest::newRow("57") << 57 << 11;
    QTest::newRow("4") << 4 << 0;
    QTest::newRow("100") << 100 << 20;
    QTest::newRow("105 keeps the meter") << 105 << 11;
}

void RecordVolumeDialogTest::levels()
{
    QFETCH(int, db);
    QFETCH(int, bars);
    RecordVolumeDialog dialog;
    QCOMPARE(dialog.volume()->getStep(), 20);
    dialog.recordingVol(57);
    dialog.recordingVol(db);
    QCOMPARE(dialog.volume()->getValue(), bars);
}

void RecordVolumeDialogTest::levelOnlyKeepsHidden()
{
    RecordVolumeDialog dialog;
    dialog.recordingVol(57);
    QVERIFY(dialog.isHidden());
    QCOMPARE(dialog.volume()->getValue(), 11);
}

void RecordVolumeDialogTest::queuedFromAudioThreadReadsNoRecord()
{
    // The record is deleted before the queued call runs; the slot reads only the carried time.
    AudioRecordBL session;
    RecordVolumeDialog dialog;
    connect(&session, &AudioRecordBL::recording, &dialog, &RecordVolumeDialog::recording);
    auto *record = new AudioRecordVO;
    const QString started = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    std::thread audio([&] { emit session.recording(record, 57, started); });
    audio.join();
    delete record;
    QTRY_VERIFY(dialog.isVisible());
    QCOMPARE(dialog.volume()->getValue(), 11);
    QVERIFY(dialog.timeText().contains(QStringLiteral("0 : 0 :")));
}

void RecordVolumeDialogTest::badgeKinds()
{
    MouseKeyStatusWidget badge;
    QCOMPARE(badge.size(), QSize(300, 240));
    QCOMPARE(badge.palette().color(QPalette::Window), QColor(QStringLiteral("#8060FF")));
    badge.showStatus(1, QStringLiteral("中文"));
    QCOMPARE(badge.iconPath(), QStringLiteral(":/image/voice_typing.png"));
    badge.showStatus(5, QStringLiteral("other"));
    QCOMPARE(badge.text(), QStringLiteral("other"));
    QCOMPARE(badge.iconPath(), QStringLiteral(":/image/voice_typing.png"));
    badge.showStatus(0, QStringLiteral("语音搜索"));
    QCOMPARE(badge.iconPath(), QStringLiteral(":/image/voice_search.png"));
    badge.showStatus(2, QStringLiteral("中文转英文"));
    QCOMPARE(badge.iconPath(), QStringLiteral(":/image/voice_trans.png"));
}

KELVARIN_TEST_MAIN(RecordVolumeDialogTest)
#include "tst_app_record_volume_dialog.moc"
