#pragma once

#include <QDialog>

class QLabel;
class QPushButton;

// A two-button confirmation box that reports the choice through resultChosen and deletes itself
// when closed. Closing it with the window's own button reports nothing.
class CustomMessageBox : public QDialog
{
    Q_OBJECT
public:
    explicit CustomMessageBox(QString text, QWidget *parent = nullptr);

    QPushButton *okButton() const { return m_ok; }
    QPushButton *cancelButton() const { return m_cancel; }
    QString text() const;

signals:
    void resultChosen(bool accepted);

private:
    void choose(bool accepted);

    QLabel *m_label = nullptr;
    QPushButton *m_ok = nullptr;
    QPushButton *m_cancel = nullptr;
};
