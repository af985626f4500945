#include "form/floating/FloatBall.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QVBoxLayout>

FloatBall::FloatBall(QWidget *parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      m_label(new QLabel(this))
{
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_label);
    m_label->setWordWrap(true);
    resize(160, 160);
}

void FloatBall::startMeeting(qint64 startTime, const QString &title)
{
    m_startTime = startTime;
    m_title = title;
    m_lastText.clear();
    m_label->setText(title);
    show();
}

void FloatBall::stopMeeting()
{
    m_label->setText(m_title);
}

void FloatBall::onMeetingText(const QString &text)
{
    m_lastText = text;
    const QString sentence =
        QJsonDocument::fromJson(text.toUtf8()).object().value(QStringLiteral("text")).toString();
    m_label->setText(sentence.isEmpty() ? text : sentence);
}

void FloatBall::loadMeetingRecord(const QString &waveFilePath, const QString &code, int duration)
{
    m_waveFilePath = waveFilePath;
    m_code = code;
    m_duration = duration;
}
