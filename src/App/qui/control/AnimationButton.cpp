#include "qui/control/AnimationButton.h"

#include "QsLog.h"

#include <QDebug>
#include <QGraphicsOpacityEffect>
#include <QTimer>

AnimationButton::AnimationButton(QWidget *parent) : QPushButton(parent) {}

void AnimationButton::initAnimation()
{
    m_effect = new QGraphicsOpacityEffect(this);
    m_effect->setOpacity(1.0);
    setGraphicsEffect(m_effect);
    m_timer = new QTimer(this);
    m_timer->setTimerType(Qt::PreciseTimer);
    connect(m_timer, &QTimer::timeout, this, &AnimationButton::step);
}

void AnimationButton::startAnimation(int intervalMs)
{
    if (!m_timer) {
        QLOG_FATAL() << "Timer is not created in AnimationButton";
        return;
    }
    qDebug() << "AnimationButton"
             << "start" << intervalMs;
    m_timer->setInterval(intervalMs);
    m_timer->start();
}

void AnimationButton::stopAnimation()
{
    if (!m_timer)
        return;
    m_timer->stop();
    m_effect->setOpacity(1.0);
}

bool AnimationButton::isAnimating() const
{
    return m_timer && m_timer->isActive();
}

void AnimationButton::step()
{
    emit sigTimeout();
    m_effect->setOpacity(double(m_opacity));
    m_opacity += m_fadingOut ? -0.05f : 0.05f;
    if (double(m_opacity) > 0.9)
        m_fadingOut = true;
    else if (double(m_opacity) < 0.1)
        m_fadingOut = false;
}
