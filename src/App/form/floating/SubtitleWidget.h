#pragma once

#include "device/ContextContainer.h"

#include <QWidget>

class QHBoxLayout;
class QLabel;
class QVBoxLayout;

// The see-through bar of recordings with subtitles: the recognised text over its translation,
// along the bottom of the screen. The look follows a pointer's settings.
class SubtitleWidget : public QWidget, public ContextContainer
{
    Q_OBJECT
public:
    explicit SubtitleWidget(QWidget *parent = nullptr);

    // Both lines show one line; a long text keeps its newest words after an ellipsis.
    void showText(const QString &text);
    // Stays empty while the device's settings disable translations.
    void showTranslatedText(const QString &text);
    // (area width - 80) x 200, 40 px from the left, on the bottom edge of the available area under
    // the cursor (the primary screen's when there is none).
    void placeAtBottom();
    // Fonts and colours from a pointer's settings; nothing for other devices.
    void updateStyle();
    // Stores the context, then updateStyle.
    void setContext(DeviceContext *context) override;

    QString text() const;
    QString translatedText() const;
    QLabel *textLine() const { return lbText1; }
    QLabel *translationLine() const { return lbText2; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QHBoxLayout *horizontalLayout;
    QLabel *lbLogo;
    QVBoxLayout *verticalLayout;
    QLabel *lbText1;
    QLabel *lbText2;
};
