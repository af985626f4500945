#include "form/floating/RecordVolumeDialog.h"

#include "form/floating/FloatingLayer.h"
#include "form/floating/PlacedPosition.h"
#include "qui/control/BarVolume.h"

#include <QFile>
#include <QLabel>
#include <QPalette>
#include <QVariant>

RecordVolumeDialog::RecordVolumeDialog(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("RecordVolumeDialog"));
    new PlacedPosition(this);
    setFixedSize(252, 62);
    setWindowTitle(QString());
    // The white time needs a dark body, also where the panel picture is missing.
    QPalette dark = palette();
    dark.setColor(QPalette::Window, QColor(38, 36, 52));
    setPalette(dark);
    setAutoFillBackground(true);
    // Without the picture in the resources Qt would warn at every paint.
    if (QFile::exists(QStringLiteral(":/resource/image/volumebg.png")))
        setStyleSheet(QStringLiteral("background-image: url( :/resource/image/volumebg.png);"));
    setProperty("canMove", true);
    lbRecordTime = new QLabel(this);
    lbRecordTime->setObjectName(QStringLiteral("lbRecordTime"));
    lbRecordTime->setGeometry(10, 5, 131, 31);
    lbRecordTime->setMinimumHeight(25);
    QFont font(QStringLiteral("Arial"), 12);
    font.setBold(false);
    lbRecordTime->setFont(font);
    m_volume = new BarVolume(this);
    m_volume->setObjectName(QStringLiteral("volume"));
    m_volume->setGeometry(10, 34, 231, 24);

    // A floating window: the keyboard focus stays with the program the user types into.
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                   Qt::WindowDoesNotAcceptFocus);
    new FloatingLayer(this);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setContentsMargins(0, 0, 0, 0);
    setWindowOpacity(0.8);
    lbRecordTime->setStyleSheet(QStringLiteral("background:transparent;color:#000000;"));
    m_volume->setStyleSheet(QStringLiteral("background:transparent"));
    m_volume->setSpace(5);
    m_volume->setPadding(5);
    m_volume->setRadius(0);
    m_volume->setBarColorStart(QColor(QStringLiteral("#0000BD")));
    m_volume->setBarColorMid(QColor(QStringLiteral("#0000CD")));
    m_volume->setBarColorEnd(QColor(QStringLiteral("#0000FF")));
    m_volume->setStep(20);
}

RecordVolumeDialog::~RecordVolumeDialog() = default;

void RecordVolumeDialog::setClock(std::function<QDateTime()> now)
{
    m_now = std::move(now);
}

QString RecordVolumeDialog::timeText() const
{
    return lbRecordTime->text();
}

void RecordVolumeDialog::recording(AudioRecordVO *, int db, const QString &recordTime)
{
    show();
    const QDateTime start = QDateTime::fromString(recordTime, QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    const QDateTime now = m_now ? m_now() : QDateTime::currentDateTime();
    const qint64 seconds = start.isValid() ? qMax<qint64>(0, start.secsTo(now)) : 0;
    lbRecordTime->setText(QStringLiteral("<font color=white>%1 : %2 : %3</font>")
                              .arg(seconds / 3600)
                              .arg((seconds / 60) % 60)
                              .arg(seconds % 60));
    recordingVol(db);
}

void RecordVolumeDialog::recordingVol(int db)
{
    m_lastLevel = db;
    ++m_levelCount;
    m_volume->setValue(db / 5);
}
