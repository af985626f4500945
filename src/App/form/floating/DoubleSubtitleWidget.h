#pragma once

#include "device/ContextContainer.h"

#include <QWidget>

class QHBoxLayout;
class QLabel;
class QPushButton;
class QVBoxLayout;

// The meeting subtitle bar: the recognised text of two channels with their translations and an
// exit button, along the bottom of the main window's screen.
class DoubleSubtitleWidget : public QWidget, public ContextContainer
{
    Q_OBJECT
public:
    explicit DoubleSubtitleWidget(QWidget *parent = nullptr);

    QPushButton *exitButton() const { return btnExit; }
    QPushButton *menuButton() const { return btnMenu; }

    // (area width - 80) x 160 on the bottom edge of the main window's screen (the primary screen's
    // available area until that is known), 40 px from the left.
    void placeAtBottom();
    void updateStyle();
    void clearText();
    // The text line, whatever the channel.
    void showText(int channel, const QString &text);
    // Channel 1's or channel 0's translation line; other channels change nothing.
    void showSecondLine(int channel, const QString &text);
    // Stores the context, then updateStyle.
    void setContext(DeviceContext *context) override;

    QString text() const;
    // The translation line of channel 1 or 0; empty for others.
    QString translatedText(int channel) const;
    QLabel *textLine() const { return lbText1; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QHBoxLayout *horizontalLayout;
    QVBoxLayout *verticalLayout;
    QHBoxLayout *horizontalLayout_2;
    QPushButton *btnMenu;
    QPushButton *btnExit;
    QLabel *lbText1;
    QLabel *lbTrans1;
    QLabel *lbText2;
    QLabel *lbTrans2;
};
