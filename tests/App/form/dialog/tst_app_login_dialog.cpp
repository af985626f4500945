#include "FakeHttpServer.h"
#include "RecordingLoginBL.h"
#include "TestMain.h"
#include "config/Configurations.h"
#include "form/dialog/LoginDialog.h"
#include "form/dialog/RegisterDialog.h"
#include "logic/businessLogic/login/LoginBL.h"
#include "orm/http/HttpClient.h"
#include "qui/Toast.h"
#include "qui/control/ClickableLabel.h"
#include "util/AppHelper.h"

#include <QCheckBox>
#include <QFile>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>

using namespace KelvarinTest;

namespace {

const QString Consent = QStringLiteral("请同意用户协议和隐私协议!");
const QString mobile = QStringLiteral("13812345678");

template <typename T> QList<T *> openDialogs()
{
    QList<T *> found;
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (auto *dialog = qobject_cast<T *>(widget); dialog && dialog->isVisible())
            found << dialog;
    }
    return found;
}

void settle()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace

// The login and registration dialogs, offscreen: over a recording account logic, and end to end
// over the real LoginBL against a local account server.
class TestLoginDialog : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void consentLine();
    void consentRequired_data();
    void consentRequired();
    void accountFieldsMirror();
    void codeCountdown_data();
    void codeCountdown();
    void registrationChecks_data();
    void registrationChecks();
    void loginAnswers();
    void linksOpenTheRegistration_data();
    void linksOpenTheRegistration();
    void registrationAnswers();
    void resetOpensLoginOverTheMainWindow();
    void backWhileACodeIsRequested();

    void endToEnd();

    // Qt fades the line edits' clear buttons with parentless animations (160 ms) that delete
    // themselves when they end: let them end before the exit.
    void cleanupTestCase() { QTest::qWait(300); }

private:
    RecordingLoginBL m_logic;
    FakeHttpServer m_server;
    QWidget m_mainWindow;
    QDateTime m_now;
    QList<QPair<int, std::function<void()>>> m_scheduled;
    QSignalSpy *m_tips = nullptr;
};

void TestLoginDialog::initTestCase()
{
    QVERIFY(m_server.isListening());
    Configurations::get()->load();
    QVERIFY(Configurations::get()->setApiScheme(QStringLiteral("http")));
    Configurations::get()->setValue(QStringLiteral("/Setting/AccountServer"),
                                    QStringLiteral("127.0.0.1:%1").arg(m_server.port()));
    AccountDialogs::setClock([this] { return m_now; });
    AccountDialogs::setScheduler([this](int ms, QObject *, std::function<void()> job) {
        m_scheduled << qMakePair(ms, std::move(job));
    });
    AppHelper::getInstance()->setMainWindowObject(&m_mainWindow);
}

void TestLoginDialog::init()
{
    m_logic.clear();
    AccountDialogs::setLogic(&m_logic);
    m_now = QDateTime(QDate(2026, 3, 1), QTime(10, 0, 0));
    m_scheduled.clear();
    m_tips = new QSignalSpy(Toast::instance(), &Toast::tipRequested);
}

void TestLoginDialog::cleanup()
{
    delete m_tips;
    m_tips = nullptr;
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (qobject_cast<LoginDialog *>(widget) || qobject_cast<RegisterDialog *>(widget))
            delete widget;
    }
    for (QObject *child : m_mainWindow.children()) {
        if (qobject_cast<LoginDialog *>(child))
            delete child;
    }
}

void TestLoginDialog::consentLine()
{
    // Only a valid host makes links.
    Configurations::get()->appConfig.agreementHost = QStringLiteral("bad host/x");
    QVERIFY(!LoginDialog().form().lbAgreement->text().contains(QLatin1String("<a")));
    Configurations::get()->load();
    LoginDialog dialog;
    QCOMPARE(dialog.windowTitle(), QStringLiteral("  "));
    QVERIFY(dialog.isModal());
    QVERIFY(!(dialog.windowFlags() & Qt::WindowContextHelpButtonHint));
    QVERIFY(dialog.form().cbAgreed->isChecked());
    QVERIFY(dialog.form().lineFrame->isHidden() && dialog.form().thirdPartyWidget->isHidden());
    QCOMPARE(dialog.form().tabWidget->currentIndex(), 0);
    QCOMPARE(dialog.form().lePassword->echoMode(), QLineEdit::PasswordEchoOnEdit);
    const QString text = dialog.form().lbAgreement->text();
    QVERIFY2(text.startsWith(QStringLiteral(
                 "登录后代表您已同意<a href=\"https://www.kelvarin.example/user-policy.html\"")),
             qPrintable(text));
    QVERIFY(text.contains(
        QStringLiteral("《用户协议》</a>和<a href=\"https://www.kelvarin.example/privacy-agreement.html\"")));
    QVERIFY(text.contains(QStringLiteral("color: #6092FF; text-decoration: none")));
    QVERIFY(dialog.form().lbAgreement->openExternalLinks());
}

void TestLoginDialog::consentRequired_data()
{
    QTest::addColumn<QString>("dialog");
    QTest::addColumn<QStringList>("calls");
    QTest::newRow("login") << "login" << QStringList();
    QTest::newRow("registration") << "register" << QStringList();
    QTest::newRow("reset has no consent row") << "reset" << QStringList{"reset a@b.cn pw 11"};
}

void TestLoginDialog::consentRequired()
{
    QFETCH(QString, dialog);
    QFETCH(QStringList, calls);
    if (dialog == QLatin1String("login")) {
        LoginDialog login;
        login.show();
        login.form().leUserName1->setText(mobile);
        login.form().lePassword->setText(QStringLiteral("pw"));
        login.form().cbAgreed->setChecked(false);
        QTest::mouseClick(login.form().btnLogin1, Qt::LeftButton);
        QVERIFY(login.isVisible());
    } else {
        RegisterDialog registration(dialog == QLatin1String("reset"));
        registration.show();
        QCOMPARE(registration.form().fmAgreement->isHidden(), registration.isResetMode());
        registration.setUserName(QStringLiteral("a@b.cn"));
        registration.form().leCode->setText(QStringLiteral("11"));
        registration.form().lePassword1->setText(QStringLiteral("pw"));
        registration.form().lePassword2->setText(QStringLiteral("pw"));
        registration.form().cbAgreed->setChecked(false);
        QTest::mouseClick(registration.form().btnLogin, Qt::LeftButton);
    }
    QCOMPARE(m_logic.calls, calls);
    if (calls.isEmpty())
        QCOMPARE(m_tips->value(0), (QVariantList{1, Consent, 2000}));
    else
        QVERIFY(m_tips->isEmpty());
}

void TestLoginDialog::accountFieldsMirror()
{
    LoginDialog dialog;
    dialog.show();
    QTest::keyClicks(dialog.form().leUserName1, QStringLiteral("138"));
    QCOMPARE(dialog.form().leUserName2->text(), QStringLiteral("138"));
    dialog.form().tabWidget->setCurrentIndex(1);
    QTest::keyClicks(dialog.form().leUserName2, QStringLiteral("99"));
    QCOMPARE(dialog.form().leUserName1->text(), QStringLiteral("13899"));
    dialog.form().leCode->setText(QStringLiteral("4711"));
    QTest::mouseClick(dialog.form().btnLogin1, Qt::LeftButton);
    QCOMPARE(m_logic.calls, QStringList{QStringLiteral("login 13899  4711")});
}

void TestLoginDialog::codeCountdown_data()
{
    QTest::addColumn<bool>("login");
    QTest::addColumn<bool>("reset");
    QTest::addColumn<QString>("call");
    QTest::newRow("login") << true << false << "code false 13812345678";
    QTest::newRow("registration") << false << false << "code true 13812345678";
    QTest::newRow("reset") << false << true << "code false 13812345678";
}

void TestLoginDialog::codeCountdown()
{
    QFETCH(bool, login);
    QFETCH(bool, reset);
    QFETCH(QString, call);
    std::unique_ptr<QDialog> dialog;
    QPushButton *button = nullptr;
    const QTimer *timer = nullptr;
    std::function<void()> step;
    if (login) {
        auto *loginDialog = new LoginDialog();
        loginDialog->form().leUserName2->setText(mobile);
        button = loginDialog->form().btnGetCode;
        timer = &loginDialog->countdown();
        step = [loginDialog] { loginDialog->countdownStep(); };
        dialog.reset(loginDialog);
    } else {
        auto *registration = new RegisterDialog(reset);
        registration->setUserName(mobile);
        button = registration->form().btnGetCode;
        timer = &registration->countdown();
        step = [registration] { registration->countdownStep(); };
        dialog.reset(registration);
    }
    dialog->show();

    // A refused request leaves the button as it is.
    QTest::mouseClick(button, Qt::LeftButton);
    QCOMPARE(m_logic.calls, QStringList{call});
    QVERIFY(m_logic.answer(QStringLiteral("用户没有注册"), 1));
    QCOMPARE(m_tips->takeFirst(), (QVariantList{1, QStringLiteral("用户没有注册"), 2000}));
    QVERIFY(button->isEnabled());
    QVERIFY(!timer->isActive());

    QTest::mouseClick(button, Qt::LeftButton);
    QVERIFY(m_logic.answer(QStringLiteral("验证码短信已发出!"), 0));
    QCOMPARE(m_tips->takeFirst(), (QVariantList{0, QStringLiteral("验证码短信已发出!"), 2000}));
    QVERIFY(!button->isEnabled());
    QVERIFY(timer->isActive());
    QCOMPARE(timer->interval(), 500);
    const QDateTime sent = m_now;
    step();
    QCOMPARE(button->text(), QStringLiteral("60s"));
    m_now = sent.addMSecs(30500);
    step();
    QCOMPARE(button->text(), QStringLiteral("30s"));
    m_now = sent.addSecs(59);
    step();
    QCOMPARE(button->text(), QStringLiteral("1s"));
    QVERIFY(!button->isEnabled());
    m_now = sent.addSecs(60);
    step();
    QCOMPARE(button->text(), QStringLiteral("获取验证码"));
    QVERIFY(button->isEnabled());
    QVERIFY(!timer->isActive());
}

void TestLoginDialog::registrationChecks_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password1");
    QTest::addColumn<QString>("password2");
    QTest::addColumn<QString>("tip");
    QTest::newRow("all three wrong") << ""
                                     << ""
                                     << "x"
                                     << "用户名不能为空!";
    QTest::newRow("empty user name") << ""
                                     << "pw"
                                     << "pw"
                                     << "用户名不能为空!";
    QTest::newRow("empty first password") << "a@b.cn"
                                          << ""
                                          << "pw"
                                          << "密码不能为空!";
    QTest::newRow("empty second password") << "a@b.cn"
                                           << "pw"
                                           << ""
                                           << "密码不能为空!";
    QTest::newRow("passwords differ") << "a@b.cn"
                                      << "pw"
                                      << "pW"
                                      << "两次密码不一致, 请确认后再次输入!";
}

void TestLoginDialog::registrationChecks()
{
    QFETCH(QString, user);
    QFETCH(QString, password1);
    QFETCH(QString, password2);
    QFETCH(QString, tip);
    for (bool reset : {false, true}) {
        RegisterDialog dialog(reset);
        dialog.show();
        dialog.setUserName(user);
        dialog.form().lePassword1->setText(password1);
        dialog.form().lePassword2->setText(password2);
        QTest::mouseClick(dialog.form().btnLogin, Qt::LeftButton);
        QCOMPARE(m_tips->size(), 1);
        QCOMPARE(m_tips->takeFirst(), (QVariantList{1, tip, 2000}));
        QVERIFY(m_logic.calls.isEmpty());
        QVERIFY(dialog.isVisible());
    }
}

void TestLoginDialog::loginAnswers()
{
    LoginDialog dialog;
    dialog.show();
    dialog.form().leUserName1->setText(mobile);
    dialog.form().lePassword->setText(QStringLiteral("pw"));
    QTest::mouseClick(dialog.form().btnLogin1, Qt::LeftButton);
    QCOMPARE(m_logic.calls, QStringList{QStringLiteral("login 13812345678 pw ")});
    QVERIFY(m_logic.answer(QStringLiteral("登录失败: 密码错误"), 1));
    QCOMPARE(m_tips->takeFirst(), (QVariantList{2, QStringLiteral("登录失败: 密码错误"), 2000}));
    QVERIFY(dialog.isVisible());
    QCOMPARE(dialog.form().lePassword->text(), QStringLiteral("pw"));

    QTest::mouseClick(dialog.form().btnLogin1, Qt::LeftButton);
    QVERIFY(m_logic.answer(QStringLiteral("登录成功!"), 0));
    QCOMPARE(m_tips->takeFirst(), (QVariantList{0, QStringLiteral("登录成功"), 2000}));
    QVERIFY(!dialog.isVisible());
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
}

void TestLoginDialog::linksOpenTheRegistration_data()
{
    QTest::addColumn<bool>("forgotten");
    QTest::newRow("register") << false;
    QTest::newRow("forgot password") << true;
}

void TestLoginDialog::linksOpenTheRegistration()
{
    QFETCH(bool, forgotten);
    QWidget owner;
    QPointer<LoginDialog> login = LoginDialog::open(&owner);
    login->form().leUserName1->setText(QStringLiteral("li.wei@mail.cn"));
    QTest::mouseClick(forgotten ? login->form().lbToForgetPwd : login->form().lbToRegister, Qt::LeftButton);
    settle();
    QVERIFY(login.isNull());
    const QList<RegisterDialog *> opened = owner.findChildren<RegisterDialog *>();
    QCOMPARE(opened.size(), 1);
    RegisterDialog *registration = opened.first();
    QVERIFY(registration->isVisible());
    QCOMPARE(registration->isResetMode(), forgotten);
    QCOMPARE(registration->form().leUserName->text(),
             forgotten ? QStringLiteral("li.wei@mail.cn") : QString());
    QCOMPARE(registration->form().btnLogin->text(),
             forgotten ? QStringLiteral("找回密码") : QStringLiteral("注册"));
    QPointer<RegisterDialog> guard(registration);
    registration->close();
    settle();
    QVERIFY(guard.isNull());
}

void TestLoginDialog::registrationAnswers()
{
    QPointer<RegisterDialog> dialog = RegisterDialog::open(false, nullptr);
    dialog->setUserName(QStringLiteral("a@b.cn"));
    dialog->form().leCode->setText(QStringLiteral("11"));
    dialog->form().lePassword1->setText(QStringLiteral("pw"));
    dialog->form().lePassword2->setText(QStringLiteral("pw"));
    QTest::mouseClick(dialog->form().btnLogin, Qt::LeftButton);
    QCOMPARE(m_logic.calls, QStringList{QStringLiteral("register a@b.cn pw 11")});
    QVERIFY(m_logic.answer(QStringLiteral("注册失败:已注册"), 1));
    QCOMPARE(m_tips->takeFirst(), (QVariantList{2, QStringLiteral("注册失败:已注册"), 2000}));
    QVERIFY(dialog->isVisible());
    QTest::mouseClick(dialog->form().btnLogin, Qt::LeftButton);
    QSignalSpy finished(dialog.data(), &QDialog::finished);
    QVERIFY(m_logic.answer(QStringLiteral("注册成功!"), 0));
    QCOMPARE(m_tips->takeFirst(), (QVariantList{0, QStringLiteral("注册成功"), 2000}));
    QCOMPARE(finished.size(), 1);
    QCOMPARE(finished.first().first().toInt(), int(QDialog::Accepted));
    settle();
    QVERIFY(dialog.isNull());
    QVERIFY(openDialogs<LoginDialog>().isEmpty());
    QVERIFY(m_scheduled.isEmpty());
}

void TestLoginDialog::resetOpensLoginOverTheMainWindow()
{
    QPointer<RegisterDialog> dialog = RegisterDialog::open(true, nullptr, QStringLiteral("a@b.cn"));
    dialog->form().lePassword1->setText(QStringLiteral("new"));
    dialog->form().lePassword2->setText(QStringLiteral("new"));
    QTest::mouseClick(dialog->form().btnLogin, Qt::LeftButton);
    QCOMPARE(m_logic.calls, QStringList{QStringLiteral("reset a@b.cn new ")});
    QVERIFY(m_logic.answer(QStringLiteral("密码重置成功!"), 0));
    QCOMPARE(m_tips->takeFirst(), (QVariantList{0, QStringLiteral("重置成功, 返回登录页面登录!"), 1000}));
    QVERIFY(dialog->isVisible());
    QCOMPARE(m_scheduled.size(), 1);
    QCOMPARE(m_scheduled.first().first, 1000);
    QVERIFY(m_mainWindow.findChildren<LoginDialog *>().isEmpty());
    m_scheduled.takeFirst().second();
    settle();
    QVERIFY(dialog.isNull());
    const QList<LoginDialog *> logins = m_mainWindow.findChildren<LoginDialog *>();
    QCOMPARE(logins.size(), 1);
    QVERIFY(logins.first()->isVisible());
}

// Back opens a parentless login dialog and removes the registration dialog 50 ms later; the
// answer of a code request still in flight then finds it gone.
void TestLoginDialog::backWhileACodeIsRequested()
{
    QPointer<RegisterDialog> dialog = RegisterDialog::open(false, nullptr, QString());
    dialog->setUserName(mobile);
    QTest::mouseClick(dialog->form().btnGetCode, Qt::LeftButton);
    QCOMPARE(dialog->form().btnGoToLogin->property("form").toString(), QStringLiteral("login"));
    QTest::mouseClick(dialog->form().btnGoToLogin, Qt::LeftButton);
    const QList<LoginDialog *> logins = openDialogs<LoginDialog>();
    QCOMPARE(logins.size(), 1);
    QVERIFY(!logins.first()->parent());
    QVERIFY(dialog->isVisible());
    QCOMPARE(m_scheduled.size(), 1);
    QCOMPARE(m_scheduled.first().first, 50);
    m_scheduled.takeFirst().second();
    settle();
    QVERIFY(dialog.isNull());
    QVERIFY(m_logic.answer(QStringLiteral("验证码短信已发出!"), 0));
    QVERIFY(m_tips->isEmpty());
}

// The login dialog over the real LoginBL and the local account server.
void TestLoginDialog::endToEnd()
{
    AccountDialogs::setLogic(nullptr);
    QFile::remove(ILoginBL::userFilePath());
    m_server.reset();
    LoginDialog dialog;
    dialog.show();
    dialog.form().tabWidget->setCurrentIndex(1);
    QTest::keyClicks(dialog.form().leUserName2, mobile);

    m_server.enqueue("/api/getLoginVerifyCode.json",
                     FakeHttpReply::json(R"({"rc":"0","msg":"ok","data":""})"));
    QTest::mouseClick(dialog.form().btnGetCode, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!dialog.form().btnGetCode->isEnabled(), 15000);
    QVERIFY(dialog.countdown().isActive());
    QCOMPARE(m_server.lastRequest().path, QByteArray("/api/getLoginVerifyCode.json"));

    m_server.enqueue("/api/recordLogin.json",
                     FakeHttpReply::json(R"({"rc":"2","msg":"code expired","data":""})"));
    dialog.form().leCode->setText(QStringLiteral("0000"));
    m_tips->clear();
    QTest::mouseClick(dialog.form().btnLogin1, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!m_tips->isEmpty(), 15000);
    QCOMPARE(m_tips->first(), (QVariantList{2, QStringLiteral("登录失败: 验证码过期或无效"), 2000}));
    QVERIFY(dialog.isVisible());
    QVERIFY(!QFile::exists(ILoginBL::userFilePath()));

    m_server.enqueue(
        "/api/recordLogin.json",
        FakeHttpReply::json(R"({"rc":"0","msg":"ok","data":{"id":21,"name":"Li","phone":"13812345678"}})"));
    dialog.form().leCode->setText(QStringLiteral("4711"));
    QTest::mouseClick(dialog.form().btnLogin1, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!dialog.isVisible(), 15000);
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QVERIFY(QFile::exists(ILoginBL::userFilePath()));
    QVERIFY(m_server.lastRequest().body.contains("4711"));
    QTRY_COMPARE_WITH_TIMEOUT(HttpClient::requestsInFlight(), 0, 15000);
}

KELVARIN_TEST_MAIN(TestLoginDialog)
#include "tst_app_login_dialog.moc"
