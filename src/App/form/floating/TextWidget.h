#pragma once

#include <QWidget>

class QGridLayout;
class QLabel;
class QPushButton;
class QTextEdit;

// The meeting's transcript box beside the float ball: a title, a close button and the
// recognised texts.
class TextWidget : public QWidget
{
    Q_OBJECT
public:
    explicit TextWidget(QWidget *parent = nullptr);

    void setTitle(const QString &title);
    // Inserts the text at the cursor of the text box.
    void appendText(const QString &text);
    // An empty text only empties the box; otherwise box and widget take the height of its lines.
    void setText(const QString &text);

    QLabel *titleLabel() const { return m_lblTitle; }
    QPushButton *closeButton() const { return m_pbClose; }
    QTextEdit *textEdit() const { return m_teText; }

signals:
    void closed();

protected:
    void paintEvent(QPaintEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private slots:
    void on_pbClose_clicked();

private:
    QGridLayout *m_gridLayout;
    QLabel *m_lblTitle;
    QPushButton *m_pbClose;
    QTextEdit *m_teText;
};
