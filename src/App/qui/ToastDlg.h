#pragma once

#include <QDialog>

class QLabel;

// The tip box of Toast: a frameless, stay-on-top tool window with one line of white plain
// text on the palette's Window colour, shown without activation. A mouse release on the
// second label hides it.
class ToastDlg : public QDialog
{
    Q_OBJECT
public:
    explicit ToastDlg(QWidget *parent = nullptr);

    void setText(const QString &text);
    QString text() const;

    QLabel *textLabel() const { return m_labText; }
    QLabel *closeLabel() const { return m_labClose; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QLabel *m_labText = nullptr;
    QLabel *m_labClose = nullptr;
};
