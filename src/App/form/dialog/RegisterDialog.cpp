#include "form/dialog/RegisterDialog.h"

#include "QsLog.h"
#include "device/DeviceTexts.h"
#include "logic/businessLogic/login/ILoginBL.h"
#include "qui/Toast.h"
#include "util/AppHelper.h"

#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSpacerItem>
#include <QVBoxLayout>

void RegisterDialogUi::setupUi(QDialog *dialog)
{
    dialog->setObjectName(QStringLiteral("RegisterDialog"));
    dialog->resize(450, 441);
    dialog->setModal(true);
    auto *main = new QVBoxLayout(dialog);
    main->setContentsMargins(30, 30, 30, 20);

    leUserName =
        AccountDialogs::accountEdit(dialog, "leUserName", RegisterDialog::tr("请输入手机号或者邮箱"), false);
    main->addWidget(leUserName);
    fmGetCode = new QFrame(dialog);
    fmGetCode->setObjectName(QStringLiteral("fmGetCode"));
    auto *codeRow = new QHBoxLayout(fmGetCode);
    codeRow->setContentsMargins(0, 0, 0, 0);
    leCode = AccountDialogs::accountEdit(fmGetCode, "leCode", RegisterDialog::tr("请输入验证码"), true);
    codeRow->addWidget(leCode);
    btnGetCode = new QPushButton(RegisterDialog::tr("获取验证码"), fmGetCode);
    btnGetCode->setObjectName(QStringLiteral("btnGetCode"));
    codeRow->addWidget(btnGetCode);
    main->addWidget(fmGetCode);
    lePassword1 =
        AccountDialogs::accountEdit(dialog, "lePassword1", RegisterDialog::tr("请输入您的密码"), true);
    main->addWidget(lePassword1);
    lePassword2 =
        AccountDialogs::accountEdit(dialog, "lePassword2", RegisterDialog::tr("请再次输入您的密码"), true);
    main->addWidget(lePassword2);
    btnLogin = new QPushButton(RegisterDialog::tr("注册"), dialog);
    btnLogin->setObjectName(QStringLiteral("btnLogin"));
    main->addWidget(btnLogin);
    btnGoToLogin = new QPushButton(RegisterDialog::tr("返回"), dialog);
    btnGoToLogin->setObjectName(QStringLiteral("btnGoToLogin"));
    btnGoToLogin->setProperty("form", QStringLiteral("login"));
    main->addWidget(btnGoToLogin);

    fmAgreement = new QFrame(dialog);
    fmAgreement->setObjectName(QStringLiteral("fmAgreement"));
    auto *consent = new QHBoxLayout(fmAgreement);
    consent->setContentsMargins(0, 0, 0, 0);
    const AccountDialogs::ConsentLine consentLine = AccountDialogs::addConsentLine(fmAgreement, consent);
    cbAgreed = consentLine.box;
    lbAgreement = consentLine.label;
    main->addWidget(fmAgreement);

    lineFrame = new QFrame(dialog);
    lineFrame->setObjectName(QStringLiteral("lineFrame"));
    lineFrame->hide();
    main->addWidget(lineFrame);
    thirdPartyWidget = new QWidget(dialog);
    thirdPartyWidget->setObjectName(QStringLiteral("thirdPartyWidget"));
    thirdPartyWidget->hide();
    main->addWidget(thirdPartyWidget);
    main->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));

    QMetaObject::connectSlotsByName(dialog);
}

RegisterDialog::RegisterDialog(bool reset, QWidget *parent) : QDialog(parent), resetMode(reset)
{
    ui.setupUi(this);
    m_countdown.setButton(ui.btnGetCode);
    AccountDialogs::frameDialog(this);
    if (resetMode) {
        ui.btnLogin->setText(TUI::tr("找回密码"));
        ui.fmAgreement->hide();
    }
}

RegisterDialog::~RegisterDialog() = default;

RegisterDialog *RegisterDialog::open(bool resetMode, QWidget *parent, const QString &userName)
{
    auto *dialog = new RegisterDialog(resetMode, parent);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    if (resetMode)
        dialog->setUserName(userName);
    dialog->show();
    return dialog;
}

void RegisterDialog::setUserName(QString name)
{
    ui.leUserName->setText(name);
}

void RegisterDialog::countdownStep()
{
    m_countdown.step();
}

void RegisterDialog::on_btnGetCode_clicked(bool)
{
    m_countdown.requestCode(!resetMode, ui.leUserName->text());
}

void RegisterDialog::on_btnLogin_clicked(bool)
{
    const QString account = ui.leUserName->text();
    const QString password1 = ui.lePassword1->text();
    const QString password2 = ui.lePassword2->text();
    if (account.isEmpty()) {
        Toast::showTip(1, TNotify::tr("用户名不能为空!"), 2000);
        return;
    }
    if (password1.isEmpty() || password2.isEmpty()) {
        Toast::showTip(1, TNotify::tr("密码不能为空!"), 2000);
        return;
    }
    if (password1 != password2) {
        Toast::showTip(1, TNotify::tr("两次密码不一致, 请确认后再次输入!"), 2000);
        return;
    }
    QPointer<RegisterDialog> self(this);
    if (resetMode) {
        AccountDialogs::logic()->resetPassword(
            account, password1, ui.leCode->text(), [self](const QString &message, int code) {
                if (!self)
                    return;
                if (code != 0) {
                    Toast::showTip(2, message, 2000);
                    return;
                }
                Toast::showTip(0, TNotify::tr("重置成功, 返回登录页面登录!"), 1000);
                AccountDialogs::schedule(1000, self, [self] {
                    if (!self)
                        return;
                    self->accept();
                    LoginDialog::open(qobject_cast<QWidget *>(AppHelper::getInstance()->mainWindowObject()));
                });
            });
        return;
    }
    if (!AccountDialogs::consentGiven(ui.cbAgreed))
        return;
    AccountDialogs::logic()->registerAccount(account, password1, ui.leCode->text(),
                                             [self](const QString &message, int code) {
                                                 if (!self)
                                                     return;
                                                 if (code != 0) {
                                                     Toast::showTip(2, message, 2000);
                                                     return;
                                                 }
                                                 Toast::showTip(0, TNotify::tr("注册成功"), 2000);
                                                 self->accept();
                                             });
}

void RegisterDialog::on_btnGoToLogin_clicked(bool)
{
    LoginDialog::open(nullptr);
    QPointer<RegisterDialog> self(this);
    AccountDialogs::schedule(50, this, [self] {
        if (!self)
            return;
        self->hide();
        if (self->testAttribute(Qt::WA_DeleteOnClose))
            self->deleteLater();
    });
}
