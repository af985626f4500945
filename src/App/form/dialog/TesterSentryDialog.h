#pragma once

#include <QDialog>

class QDialogButtonBox;
class QPushButton;

struct TesterSentryDialogUi
{
    QPushButton *pushButton = nullptr;
    QPushButton *pushButton_2 = nullptr;
    QDialogButtonBox *buttonBox = nullptr;

    void setupUi(QDialog *dialog);
};

// The developer's error-report test: a test-event button that does nothing, and a crash test whose
// failure is caught by a catch-all guard and logged at FATAL, the program going on.
class TesterSentryDialog : public QDialog
{
    Q_OBJECT
public:
    explicit TesterSentryDialog(QWidget *parent = nullptr);
    ~TesterSentryDialog() override;

private slots:
    void on_pushButton_clicked();
    void on_pushButton_2_clicked();

private:
    TesterSentryDialogUi *ui;
};
