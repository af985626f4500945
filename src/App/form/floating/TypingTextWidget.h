#pragma once

#include "device/ContextContainer.h"
#include "util/ScreenScaler.h"

#include <QColor>
#include <QWidget>

#include <memory>

class CustomLabel;
class QLabel;
class QSpacerItem;
class QHBoxLayout;
class QVBoxLayout;

// The bubble near the bottom-right corner while a voice function listens: the function's icon,
// its mode label with a level bar, and above them the text recognised so far. It never takes
// the focus.
class TypingTextWidget : public QWidget, public ContextContainer
{
    Q_OBJECT
public:
    TypingTextWidget(int mode, const QString &text, QWidget *parent = nullptr);

    // Shows the text in the mode label, stores the mode, sets the icon and the width.
    void applyMode(int mode, const QString &text);
    // Resets the level, starts the network check and shows the bubble.
    void start();
    // Hides the bubble, resets the level, empties and hides the text line and forgets its text.
    void stop();
    // Invokable: the nodes queue it from their threads.
    Q_INVOKABLE void setVolumeLevel(int level);
    // 40 px inside the right and bottom edges of the available area under the cursor.
    void updatePosition();
    // Colours the mode label after the context's product.
    void setContext(DeviceContext *context) override;

    int actionType() const { return m_mode; }
    // The mode label's text (the offline notice while it shows).
    QString title() const;
    QString text() const;
    int volumeLevel() const;
    // The background the function icon was tinted with.
    QColor iconColor() const { return m_iconColor; }
    CustomLabel *modeLabel() const { return label; }
    QLabel *textLine() const { return m_textLine; }

    static const ScreenScaler::ResolutionTable &resolutionTable();

public slots:
    void updateText(const QString &newText);
    void isNetworkOnline(bool isOnLine);
    void timer_out();

private:
    void onLabelClicked();
    void applyCheckVerdict(int run, bool isOnLine);
    QString colorTextStyle(const QString &color) const;
    // The end of the text that the text line shows whole above the mode label: the newest words
    // stay visible, the start is left out.
    QString newestWords(const QString &text) const;

    QVBoxLayout *verticalLayout;
    QVBoxLayout *vltText;
    QHBoxLayout *horizontalLayout;
    QLabel *label_icon;
    CustomLabel *label;
    QLabel *m_textLine;
    int m_mode;
    QString m_lastText;
    QColor m_iconColor;
    // The alive token of the context the clicks act on.
    std::weak_ptr<int> m_contextAlive;
    // Counts start calls: only the latest one's network verdict is applied.
    int m_checkRun = 0;
};
