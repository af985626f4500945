#pragma once

#include "device/ContextContainer.h"

#include <QWidget>

class QLabel;

// The floating bubble of voice typing: the function's title, the recognised text of the moment
// and the recording level. Its look is the widget kit's; this class holds the state callers set.
class TypingTextWidget : public QWidget, public ContextContainer
{
    Q_OBJECT
public:
    TypingTextWidget(int actionType, const QString &title, QWidget *parent = nullptr);

    // Resets the level and shows the bubble.
    void start();
    // Hides the bubble, resets the level and clears the text.
    void stop();
    // Styles the bubble for function 7, 8 or 16 with the text as its title.
    void applyMode(int mode, const QString &text);
    // Moves the bubble into the available geometry of the screen under the mouse pointer.
    void updatePosition();

    int actionType() const { return m_actionType; }
    QString title() const;
    QString text() const;
    int volumeLevel() const { return m_volumeLevel; }

public slots:
    void updateText(const QString &text);
    void setVolumeLevel(int level);

private:
    int m_actionType;
    QLabel *m_title;
    QLabel *m_text;
    int m_volumeLevel = 0;
};
