#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>

class QWidget;

// The fade-out of the translation popup, timed on the GUI thread: every 100 ms the popup's
// opacity drops by 0.02, from 1.0 to 0.0. A fade that ends by itself emits stopSignal; one
// the user stopped returns the popup to full opacity; a restart begins again at 1.0.
class TranslationDialogEffect : public QObject
{
    Q_OBJECT
public:
    static constexpr int StepIntervalMs = 100;
    static constexpr int Steps = 50;

    explicit TranslationDialogEffect(QObject *parent = nullptr);

    void setDialog(QWidget *dialog) { m_dialog = dialog; }
    // Starts the fade at full opacity; a running one starts over.
    void start();
    bool isRunning() const { return m_active; }
    // The user took the popup up: the fade ends and the popup is fully opaque again.
    void stopFade();
    // Ends a running fade where it is (before a restart).
    void requestStop();

    // Without the timer the fade moves only by tick (tests drive it as a clock).
    void setTimerDriven(bool timerDriven);
    int interval() const { return m_timer.interval(); }

    // Cleared by stopFade; the fade keeps going while it is set.
    bool running = false;
    // Set by requestStop.
    bool stopRequested = false;

public slots:
    // One step of the fade.
    void tick();

signals:
    // The fade ended by itself: the popup is fully transparent.
    void stopSignal();

private:
    void finish();
    void setOpacity(qreal opacity);

    QPointer<QWidget> m_dialog;
    QTimer m_timer;
    bool m_timerDriven = true;
    bool m_active = false;
    int m_level = Steps;
};
