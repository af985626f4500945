#include "logic/businessLogic/TranslationDialogEffect.h"

#include <QWidget>

TranslationDialogEffect::TranslationDialogEffect(QObject *parent) : QObject(parent)
{
    m_timer.setInterval(StepIntervalMs);
    connect(&m_timer, &QTimer::timeout, this, &TranslationDialogEffect::tick);
}

void TranslationDialogEffect::start()
{
    running = true;
    stopRequested = false;
    m_level = Steps;
    m_active = true;
    setOpacity(1.0);
    if (m_timerDriven)
        m_timer.start();
}

void TranslationDialogEffect::stopFade()
{
    running = false;
    if (!m_active)
        return;
    finish();
    setOpacity(1.0);
}

void TranslationDialogEffect::requestStop()
{
    stopRequested = true;
    if (m_active)
        finish();
}

void TranslationDialogEffect::setTimerDriven(bool timerDriven)
{
    m_timerDriven = timerDriven;
    if (!timerDriven)
        m_timer.stop();
    else if (m_active)
        m_timer.start();
}

void TranslationDialogEffect::tick()
{
    if (!m_active)
        return;
    if (!running) {
        stopFade();
        return;
    }
    if (stopRequested) {
        finish();
        return;
    }
    setOpacity(qreal(m_level) / Steps);
    --m_level;
    if (m_level < 0) {
        finish();
        emit stopSignal();
    }
}

void TranslationDialogEffect::finish()
{
    m_timer.stop();
    m_active = false;
}

void TranslationDialogEffect::setOpacity(qreal opacity)
{
    if (m_dialog)
        m_dialog->setWindowOpacity(opacity);
}
