#pragma once

#include <QPushButton>

class QGraphicsOpacityEffect;
class QTimer;

// A push button that can pulse its opacity, stepped by a timer, and carries a playing flag.
class AnimationButton : public QPushButton
{
    Q_OBJECT
public:
    explicit AnimationButton(QWidget *parent = nullptr);

    // Creates the opacity effect and the timer; call once before the other animation calls.
    void initAnimation();
    void startAnimation(int intervalMs);
    // Stops and shows the button fully opaque; a later start continues the cycle where it stopped.
    void stopAnimation();
    bool isAnimating() const;

    void setPlaying(bool playing) { m_playing = playing; }
    bool isPlaying() const { return m_playing; }

    QTimer *animationTimer() const { return m_timer; }
    QGraphicsOpacityEffect *opacityEffect() const { return m_effect; }

signals:
    void sigTimeout();

private:
    void step();

    QGraphicsOpacityEffect *m_effect = nullptr;
    QTimer *m_timer = nullptr;
    bool m_fadingOut = false;
    float m_opacity = 1.0f;
    bool m_playing = false;
};
