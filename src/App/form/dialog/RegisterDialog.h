#pragma once

#include "form/dialog/LoginDialog.h"

#include <QDialog>

class QCheckBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

// The widgets of the registration dialog, by their object names.
struct RegisterDialogUi
{
    QLineEdit *leUserName = nullptr;
    QFrame *fmGetCode = nullptr;
    QLineEdit *leCode = nullptr;
    QPushButton *btnGetCode = nullptr;
    QLineEdit *lePassword1 = nullptr;
    QLineEdit *lePassword2 = nullptr;
    QPushButton *btnLogin = nullptr;
    QPushButton *btnGoToLogin = nullptr;
    QFrame *fmAgreement = nullptr;
    QCheckBox *cbAgreed = nullptr;
    QLabel *lbAgreement = nullptr;
    QFrame *lineFrame = nullptr;
    QWidget *thirdPartyWidget = nullptr;

    void setupUi(QDialog *dialog);
};

// Registers a new account or, in reset mode, sets a new password; both with a verification
// code. Its back button opens the login dialog.
class RegisterDialog : public QDialog
{
    Q_OBJECT
public:
    RegisterDialog(bool resetMode, QWidget *parent = nullptr);
    ~RegisterDialog() override;

    // A new registration dialog, deleted when closed, shown over parent with the account.
    static RegisterDialog *open(bool resetMode, QWidget *parent, const QString &userName = QString());

    void setUserName(QString name);
    bool isResetMode() const { return resetMode; }
    const RegisterDialogUi &form() const { return ui; }
    const QTimer &countdown() const { return m_countdown.timer(); }
    void countdownStep();

private slots:
    void on_btnGetCode_clicked(bool checked);
    void on_btnLogin_clicked(bool checked);
    void on_btnGoToLogin_clicked(bool checked);

private:
    RegisterDialogUi ui;
    const bool resetMode;
    AccountDialogs::CodeCountdown m_countdown;
};
