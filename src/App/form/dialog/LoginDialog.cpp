#include "form/dialog/LoginDialog.h"

#include "QsLog.h"
#include "config/Configurations.h"
#include "device/DeviceTexts.h"
#include "form/dialog/RegisterDialog.h"
#include "logic/businessLogic/login/LoginBL.h"
#include "qui/Toast.h"
#include "qui/control/ClickableLabel.h"

#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSpacerItem>
#include <QTabWidget>
#include <QUrl>
#include <QVBoxLayout>

namespace AccountDialogs {

namespace {

ILoginBL *g_logic = nullptr;
std::function<QDateTime()> g_clock;
Scheduler g_scheduler;

QString agreementUrl(const QString &path)
{
    QUrl url;
    url.setScheme(QStringLiteral("https"));
    url.setHost(Configurations::get()->appConfig.agreementHost, QUrl::StrictMode);
    url.setPath(path);
    if (!url.isValid() || url.host().isEmpty())
        return QString();
    return url.toString(QUrl::FullyEncoded);
}

QString link(const QString &url, const QString &text)
{
    if (url.isEmpty())
        return text.toHtmlEscaped();
    return QStringLiteral("<a href=\"%1\" style=\"color: #6092FF; text-decoration: none\">%2</a>")
        .arg(url.toHtmlEscaped(), text.toHtmlEscaped());
}

} // namespace

ILoginBL *logic()
{
    return g_logic ? g_logic : LoginBL::instance();
}

void setLogic(ILoginBL *logic)
{
    g_logic = logic;
}

QDateTime now()
{
    return g_clock ? g_clock() : QDateTime::currentDateTime();
}

void setClock(std::function<QDateTime()> clock)
{
    g_clock = std::move(clock);
}

void schedule(int ms, QObject *context, std::function<void()> job)
{
    if (g_scheduler) {
        g_scheduler(ms, context, std::move(job));
        return;
    }
    QTimer::singleShot(ms, context, std::move(job));
}

void setScheduler(Scheduler scheduler)
{
    g_scheduler = std::move(scheduler);
}

QString userPolicyUrl()
{
    return agreementUrl(QStringLiteral("/user-policy.html"));
}

QString privacyPolicyUrl()
{
    return agreementUrl(QStringLiteral("/privacy-agreement.html"));
}

QString agreementText()
{
    const QString userPart =
        TUI::tr("登录后代表您已同意").toHtmlEscaped() + link(userPolicyUrl(), TUI::tr("《用户协议》"));
    const QString privacyPart =
        TUI::tr("和").toHtmlEscaped() + link(privacyPolicyUrl(), TUI::tr("《隐私政策》"));
    return userPart + privacyPart;
}

QLineEdit *accountEdit(QWidget *parent, const char *name, const QString &placeholder, bool secret)
{
    auto *edit = new QLineEdit(parent);
    edit->setObjectName(QLatin1String(name));
    edit->setPlaceholderText(placeholder);
    edit->setClearButtonEnabled(true);
    if (secret)
        edit->setEchoMode(QLineEdit::PasswordEchoOnEdit);
    return edit;
}

void frameDialog(QDialog *dialog)
{
    dialog->setWindowTitle(QStringLiteral("  "));
    dialog->setWindowFlags(Qt::WindowFlags(7));
    dialog->setWindowFlags(dialog->windowFlags() & ~Qt::WindowContextHelpButtonHint);
}

ConsentLine addConsentLine(QWidget *parent, QBoxLayout *row)
{
    ConsentLine line;
    line.box = new QCheckBox(parent);
    line.box->setObjectName(QStringLiteral("cbAgreed"));
    line.box->setFixedWidth(16);
    line.box->setChecked(true);
    row->addWidget(line.box);
    line.label = new QLabel(parent);
    line.label->setObjectName(QStringLiteral("lbAgreement"));
    line.label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    line.label->setOpenExternalLinks(true);
    line.label->setText(agreementText());
    row->addWidget(line.label);
    return line;
}

bool consentGiven(const QCheckBox *box)
{
    if (box->isChecked())
        return true;
    Toast::showTip(1, TNotify::tr("请同意用户协议和隐私协议!"), 2000);
    return false;
}

CodeCountdown::CodeCountdown()
{
    QObject::connect(&m_timer, &QTimer::timeout, this, &CodeCountdown::step);
}

void CodeCountdown::requestCode(bool registration, const QString &account)
{
    QPointer<CodeCountdown> self(this);
    logic()->getVerifyCode(registration, account, [self](const QString &message, int code) {
        if (!self)
            return;
        if (code != 0) {
            Toast::showTip(1, message, 2000);
            return;
        }
        Toast::showTip(0, message, 2000);
        self->start();
    });
}

void CodeCountdown::start()
{
    m_button->setEnabled(false);
    m_timer.setInterval(500);
    m_requestTime = now();
    m_timer.start();
}

void CodeCountdown::step()
{
    const qint64 remaining = 60 - m_requestTime.secsTo(now());
    if (remaining <= 0) {
        m_button->setText(TNotify::tr("获取验证码"));
        m_button->setEnabled(true);
        m_timer.stop();
        return;
    }
    m_button->setText(QStringLiteral("%1s").arg(remaining));
}

} // namespace AccountDialogs

void LoginDialogUi::setupUi(QDialog *dialog)
{
    dialog->setObjectName(QStringLiteral("LoginDialog"));
    dialog->resize(441, 492);
    dialog->setModal(true);
    auto *main = new QVBoxLayout(dialog);
    main->setContentsMargins(30, 10, 30, 20);

    tabWidget = new QTabWidget(dialog);
    tabWidget->setObjectName(QStringLiteral("tabWidget"));
    tabWidget->setFixedHeight(150);
    tabWidget->setStyleSheet(QStringLiteral("QTabBar::tab{width: 120px;}"));
    tab1 = new QWidget();
    tab1->setObjectName(QStringLiteral("tab1"));
    auto *tab1Layout = new QVBoxLayout(tab1);
    leUserName1 =
        AccountDialogs::accountEdit(tab1, "leUserName1", LoginDialog::tr("请输入手机号或者邮箱"), false);
    tab1Layout->addWidget(leUserName1);
    lePassword = AccountDialogs::accountEdit(tab1, "lePassword", LoginDialog::tr("请输入密码"), true);
    tab1Layout->addWidget(lePassword);
    tab1Layout->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));
    tabWidget->addTab(tab1, LoginDialog::tr("密码登录"));

    tab2 = new QWidget();
    tab2->setObjectName(QStringLiteral("tab2"));
    auto *tab2Layout = new QVBoxLayout(tab2);
    leUserName2 =
        AccountDialogs::accountEdit(tab2, "leUserName2", LoginDialog::tr("请输入手机号或者邮箱"), false);
    tab2Layout->addWidget(leUserName2);
    auto *codeRow = new QHBoxLayout();
    leCode = AccountDialogs::accountEdit(tab2, "leCode", LoginDialog::tr("请输入验证码"), true);
    codeRow->addWidget(leCode);
    btnGetCode = new QPushButton(LoginDialog::tr("获取验证码"), tab2);
    btnGetCode->setObjectName(QStringLiteral("btnGetCode"));
    codeRow->addWidget(btnGetCode);
    tab2Layout->addLayout(codeRow);
    tab2Layout->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));
    tabWidget->addTab(tab2, LoginDialog::tr("验证码登录"));
    tabWidget->setCurrentIndex(0);
    main->addWidget(tabWidget);

    auto *links = new QHBoxLayout();
    lbToRegister = new ClickableLabel(dialog);
    lbToRegister->setObjectName(QStringLiteral("lbToRegister"));
    lbToRegister->setText(LoginDialog::tr("<a style=' text-decoration: none'>注册</a>"));
    links->addWidget(lbToRegister);
    links->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    lbToForgetPwd = new ClickableLabel(dialog);
    lbToForgetPwd->setObjectName(QStringLiteral("lbToForgetPwd"));
    lbToForgetPwd->setText(LoginDialog::tr("<a style=' text-decoration: none'>忘记密码?</a>"));
    links->addWidget(lbToForgetPwd);
    main->addLayout(links);

    btnLogin1 = new QPushButton(LoginDialog::tr("登录"), dialog);
    btnLogin1->setObjectName(QStringLiteral("btnLogin1"));
    main->addWidget(btnLogin1);

    auto *consent = new QHBoxLayout();
    const AccountDialogs::ConsentLine consentLine = AccountDialogs::addConsentLine(dialog, consent);
    cbAgreed = consentLine.box;
    lbAgreement = consentLine.label;
    main->addLayout(consent);

    lineFrame = new QFrame(dialog);
    lineFrame->setObjectName(QStringLiteral("lineFrame"));
    auto *lineRow = new QHBoxLayout(lineFrame);
    auto *line1 = new QFrame(lineFrame);
    line1->setObjectName(QStringLiteral("line1"));
    line1->setFrameShape(QFrame::HLine);
    lineRow->addWidget(line1);
    auto *lbOr = new QLabel(LoginDialog::tr("或者"), lineFrame);
    lbOr->setObjectName(QStringLiteral("lbOr"));
    lbOr->setFixedWidth(50);
    lineRow->addWidget(lbOr);
    auto *line2 = new QFrame(lineFrame);
    line2->setObjectName(QStringLiteral("line2"));
    line2->setFrameShape(QFrame::HLine);
    lineRow->addWidget(line2);
    lineFrame->hide();
    main->addWidget(lineFrame);

    thirdPartyWidget = new QWidget(dialog);
    thirdPartyWidget->setObjectName(QStringLiteral("thirdPartyWidget"));
    auto *thirdRow = new QHBoxLayout(thirdPartyWidget);
    auto *weixin = new QPushButton(LoginDialog::tr("微信"), thirdPartyWidget);
    weixin->setObjectName(QStringLiteral("btnLoginWeixin"));
    thirdRow->addWidget(weixin);
    auto *douyin = new QPushButton(LoginDialog::tr("抖音"), thirdPartyWidget);
    douyin->setObjectName(QStringLiteral("btnLoginDouyin"));
    thirdRow->addWidget(douyin);
    thirdPartyWidget->hide();
    main->addWidget(thirdPartyWidget);
    main->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));

    QMetaObject::connectSlotsByName(dialog);
}

LoginDialog::LoginDialog(QWidget *parent) : QDialog(parent)
{
    ui.setupUi(this);
    m_countdown.setButton(ui.btnGetCode);
    AccountDialogs::frameDialog(this);
    connect(ui.lbToRegister, &ClickableLabel::clicked, this, [this] { openRegistration(false); });
    connect(ui.lbToForgetPwd, &ClickableLabel::clicked, this, [this] { openRegistration(true); });
}

LoginDialog::~LoginDialog() = default;

LoginDialog *LoginDialog::open(QWidget *parent)
{
    auto *dialog = new LoginDialog(parent);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->show();
    return dialog;
}

void LoginDialog::countdownStep()
{
    m_countdown.step();
}

void LoginDialog::on_btnGetCode_clicked(bool)
{
    m_countdown.requestCode(false, ui.leUserName2->text());
}

void LoginDialog::on_btnLogin1_clicked(bool)
{
    if (!AccountDialogs::consentGiven(ui.cbAgreed))
        return;
    const bool byPassword = ui.tabWidget->currentIndex() == 0;
    const QString account = byPassword ? ui.leUserName1->text() : ui.leUserName2->text();
    const QString password = byPassword ? ui.lePassword->text() : QString();
    const QString code = byPassword ? QString() : ui.leCode->text();
    QPointer<LoginDialog> self(this);
    AccountDialogs::logic()->login(account, password, code, [self](const QString &message, int result) {
        if (!self)
            return;
        if (result != 0) {
            Toast::showTip(2, message, 2000);
            return;
        }
        Toast::showTip(0, TNotify::tr("登录成功"), 2000);
        self->accept();
    });
}

void LoginDialog::on_leUserName1_textChanged(QString text)
{
    if (ui.leUserName2->text() != text)
        ui.leUserName2->setText(text);
}

void LoginDialog::on_leUserName2_textChanged(QString text)
{
    if (ui.leUserName1->text() != text)
        ui.leUserName1->setText(text);
}

void LoginDialog::openRegistration(bool resetMode)
{
    RegisterDialog::open(resetMode, parentWidget(), resetMode ? ui.leUserName1->text() : QString());
    close();
}
