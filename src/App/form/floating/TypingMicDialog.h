#pragma once

#include <QDialog>
#include <QTimer>

class BarVolume;
class QHBoxLayout;
class QLabel;
class QVBoxLayout;

// The microphone tip: the function's icon, a message, a column of level bars and an optional
// second line. In follow-caret mode it stands below and right of the text caret and follows it
// every 200 ms; without a caret it stands in the corner of the screen under the cursor. It never
// takes the focus.
class TypingMicDialog : public QDialog
{
    Q_OBJECT
public:
    TypingMicDialog(int functionType, bool followCaret, QWidget *parent = nullptr);
    ~TypingMicDialog() override;

    void setMessage(const QString &text);
    // Lights that many bars; above 20 the bars stay as they were.
    Q_INVOKABLE void setVolume(int value);
    void showDialog();
    void hideDialog();

    QString message() const;
    QString iconStyle() const;
    BarVolume *volume() const { return m_volume; }
    QLabel *textLine() const { return textLabel; }
    const QTimer &timer() const { return positionTimer; }

public slots:
    void updateText(const QString &newText);
    void timer_updatePostion();

private:
    void placeInCorner();

    QVBoxLayout *verticalLayout;
    QHBoxLayout *horizontalLayout_2;
    QLabel *lbMic;
    BarVolume *m_volume;
    QLabel *lbMessage;
    QLabel *lbText;
    QVBoxLayout *vltText;
    QTimer positionTimer;
    bool followCaret;
    QLabel *textLabel;
};
