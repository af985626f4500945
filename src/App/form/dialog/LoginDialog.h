#pragma once

#include <QDateTime>
#include <QDialog>
#include <QTimer>

#include <functional>

class ClickableLabel;
class ILoginBL;
class QBoxLayout;
class QCheckBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QWidget;

// The shared parts of the login and registration dialogs: the account logic they call, the
// clock of the code countdown, the delayed steps, the consent line and the code button.
namespace AccountDialogs {

// LoginBL::instance() unless replaced; null restores it.
ILoginBL *logic();
void setLogic(ILoginBL *logic);
// The current time of the countdown (QDateTime::currentDateTime unless replaced).
QDateTime now();
void setClock(std::function<QDateTime()> clock);
// Runs a job after a delay in milliseconds, dropped when the context is gone (a single-shot
// timer unless replaced).
using Scheduler = std::function<void(int, QObject *, std::function<void()>)>;
void schedule(int ms, QObject *context, std::function<void()> job);
void setScheduler(Scheduler scheduler);

// The consent line with the links to the agreements of the "/Setting/AgreementHost" web host.
QString agreementText();
// The user agreement's and the privacy policy's addresses.
QString userPolicyUrl();
QString privacyPolicyUrl();

// A line edit of the account forms with a clear button; secret ones show text only while edited.
QLineEdit *accountEdit(QWidget *parent, const char *name, const QString &placeholder, bool secret);

// Gives an account dialog its blank title and a frame without a help button.
void frameDialog(QDialog *dialog);

// The consent line: a checked box and the agreement text with its links, added to row.
struct ConsentLine
{
    QCheckBox *box = nullptr;
    QLabel *label = nullptr;
};
ConsentLine addConsentLine(QWidget *parent, QBoxLayout *row);
// True when the box is checked; otherwise tells the user the agreements must be accepted.
bool consentGiven(const QCheckBox *box);

// The code button's countdown: 60 s from the sending of a code, counted every 500 ms.
class CodeCountdown : public QObject
{
public:
    CodeCountdown();
    // The button it disables and counts on.
    void setButton(QPushButton *button) { m_button = button; }
    const QTimer &timer() const { return m_timer; }
    // Asks the account logic for a code for account and starts counting once it is sent; a
    // refusal is shown and leaves the button as it is.
    void requestCode(bool registration, const QString &account);
    // A code was sent: disables the button and starts counting.
    void start();
    // One step: "%1s" while time remains, else the button is usable again.
    void step();

private:
    QPushButton *m_button = nullptr;
    QTimer m_timer;
    QDateTime m_requestTime;
};

} // namespace AccountDialogs

// The widgets of the login dialog, by their object names.
struct LoginDialogUi
{
    QTabWidget *tabWidget = nullptr;
    QWidget *tab1 = nullptr;
    QLineEdit *leUserName1 = nullptr;
    QLineEdit *lePassword = nullptr;
    QWidget *tab2 = nullptr;
    QLineEdit *leUserName2 = nullptr;
    QLineEdit *leCode = nullptr;
    QPushButton *btnGetCode = nullptr;
    ClickableLabel *lbToRegister = nullptr;
    ClickableLabel *lbToForgetPwd = nullptr;
    QPushButton *btnLogin1 = nullptr;
    QCheckBox *cbAgreed = nullptr;
    QLabel *lbAgreement = nullptr;
    QFrame *lineFrame = nullptr;
    QWidget *thirdPartyWidget = nullptr;

    void setupUi(QDialog *dialog);
};

// Logs a user in with account and password or with account and a verification code. Its links
// open the registration dialog in registration or reset mode.
class LoginDialog : public QDialog
{
    Q_OBJECT
public:
    explicit LoginDialog(QWidget *parent = nullptr);
    ~LoginDialog() override;

    // A new login dialog, deleted when closed, shown over parent.
    static LoginDialog *open(QWidget *parent);

    const LoginDialogUi &form() const { return ui; }
    const QTimer &countdown() const { return m_countdown.timer(); }
    // One step of the code countdown (what the timer runs).
    void countdownStep();

private slots:
    void on_btnLogin1_clicked(bool checked);
    void on_btnGetCode_clicked(bool checked);
    void on_leUserName1_textChanged(QString text);
    void on_leUserName2_textChanged(QString text);

private:
    void openRegistration(bool resetMode);

    LoginDialogUi ui;
    AccountDialogs::CodeCountdown m_countdown;
};
