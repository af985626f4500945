#pragma once

#include "device/ContextContainer.h"

#include <QWidget>

class QLabel;

// The subtitle bar of recordings with subtitles: a line of recognised text over a line of its
// translation. This form holds the two lines and the placement; the look is added on top of it.
class SubtitleWidget : public QWidget, public ContextContainer
{
    Q_OBJECT
public:
    explicit SubtitleWidget(QWidget *parent = nullptr);

    // An empty text clears the line.
    void showText(const QString &text);
    void showTranslatedText(const QString &text);
    // Centres the bar at the bottom of the available area of the screen under the pointer.
    void placeAtBottom();
    void updateStyle();

    QString text() const;
    QString translatedText() const;

private:
    QLabel *m_text;
    QLabel *m_translated;
};
