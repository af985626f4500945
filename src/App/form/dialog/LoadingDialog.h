#pragma once

#include <QDialog>

class QLabel;
class QMovie;
class QVBoxLayout;

// A modal, frameless, transparent box that plays the loading animation.
class LoadingDialog : public QDialog
{
    Q_OBJECT
public:
    explicit LoadingDialog(QWidget *parent = nullptr);
    ~LoadingDialog() override;

    QMovie *animation() const { return movie; }
    QLabel *label() const { return m_label; }

private:
    QVBoxLayout *verticalLayout = nullptr;
    QLabel *m_label = nullptr;
    QMovie *movie = nullptr;
};
