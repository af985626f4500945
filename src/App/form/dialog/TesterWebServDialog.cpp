#include "form/dialog/TesterWebServDialog.h"

#include "QsLog.h"
#include "util/AppHelper.h"
#include "util/RestServerHelper.h"
#include "util/WebServerHelper.h"
#include "util/server/RestServer.h"

#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QPushButton>
#include <QSpacerItem>
#include <QTextBrowser>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

void TesterWebServDialogUi::setupUi(QDialog *dialog)
{
    dialog->setObjectName(QStringLiteral("TesterWebServDialog"));
    dialog->resize(571, 525);
    dialog->setWindowTitle(QStringLiteral("WebServer 检查"));
    verticalLayout = new QVBoxLayout(dialog);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));

    const auto button = [](QWidget *parent, const char *name, const QString &text) {
        auto *b = new QPushButton(text, parent);
        b->setObjectName(QLatin1String(name));
        return b;
    };

    groupBox1 = new QGroupBox(QStringLiteral("WebServer操作"), dialog);
    groupBox1->setObjectName(QStringLiteral("groupBox1"));
    groupBox1->setMinimumHeight(150);
    gridLayout = new QGridLayout(groupBox1);
    gridLayout->setObjectName(QStringLiteral("gridLayout"));
    btnOpenServer = button(groupBox1, "btnOpenServer", QStringLiteral("开启WebServer"));
    btnOpenServer->setAutoDefault(true);
    btnOpenServer->setDefault(false);
    gridLayout->addWidget(btnOpenServer, 0, 0);
    btnCloseServer = button(groupBox1, "btnCloseServer", QStringLiteral("关闭WebServer"));
    gridLayout->addWidget(btnCloseServer, 0, 1);
    btnOpenHtmlFolder = button(groupBox1, "btnOpenHtmlFolder", QStringLiteral("打开Html目录"));
    gridLayout->addWidget(btnOpenHtmlFolder, 2, 0);
    btnCheckServer = button(groupBox1, "btnCheckServer", QStringLiteral("检测WebServer"));
    gridLayout->addWidget(btnCheckServer, 2, 1);
    txbWebServer = new QTextBrowser(groupBox1);
    txbWebServer->setObjectName(QStringLiteral("txbWebServer"));
    gridLayout->addWidget(txbWebServer, 4, 0, 1, 2);
    verticalLayout->addWidget(groupBox1);

    groupBox2 = new QGroupBox(QStringLiteral("RestfulServer操作"), dialog);
    groupBox2->setObjectName(QStringLiteral("groupBox2"));
    groupBox2->setMinimumHeight(150);
    gridLayout_2 = new QGridLayout(groupBox2);
    gridLayout_2->setObjectName(QStringLiteral("gridLayout_2"));
    btnOpenRestServer = button(groupBox2, "btnOpenRestServer", QStringLiteral("开启RestfulServer"));
    btnOpenRestServer->setAutoDefault(true);
    gridLayout_2->addWidget(btnOpenRestServer, 0, 0);
    btnCloseRestServer = button(groupBox2, "btnCloseRestServer", QStringLiteral("关闭RestfulServer"));
    gridLayout_2->addWidget(btnCloseRestServer, 0, 1);
    btnCheckRestServer = button(groupBox2, "btnCheckRestServer", QStringLiteral("检测RestfulServer"));
    gridLayout_2->addWidget(btnCheckRestServer, 2, 0);
    txbRestServer = new QTextBrowser(groupBox2);
    txbRestServer->setObjectName(QStringLiteral("txbRestServer"));
    txbRestServer->setFrameShape(QFrame::Box);
    txbRestServer->setMaximumHeight(80);
    gridLayout_2->addWidget(txbRestServer, 3, 0, 1, 2);
    verticalLayout->addWidget(groupBox2);

    verticalLayout->addItem(new QSpacerItem(20, 10, QSizePolicy::Minimum, QSizePolicy::Expanding));
    buttonBox = new QDialogButtonBox(dialog);
    buttonBox->setObjectName(QStringLiteral("buttonBox"));
    buttonBox->setOrientation(Qt::Horizontal);
    buttonBox->setStandardButtons(QDialogButtonBox::Cancel | QDialogButtonBox::Ok);
    verticalLayout->addWidget(buttonBox);

    QMetaObject::connectSlotsByName(dialog);
}

TesterWebServDialog::TesterWebServDialog(QWidget *parent) : QDialog(parent), ui(new TesterWebServDialogUi)
{
    ui->setupUi(this);
    restCheckTimer = new QTimer(this);
    restCheckTimer->setObjectName(QStringLiteral("restCheckTimer"));
    restCheckTimer->setSingleShot(true);
    restCheckTimer->setInterval(restCheckDelayMs);
    connect(restCheckTimer, &QTimer::timeout, this, &TesterWebServDialog::on_btnCheckRestServer_clicked);
    on_btnCheckRestServer_clicked();
}

TesterWebServDialog::~TesterWebServDialog()
{
    delete ui;
}

QString TesterWebServDialog::htmlFolder()
{
    AppHelper::getInstance();
    return AppHelper::getAppDir() + QStringLiteral("/html");
}

void TesterWebServDialog::on_btnOpenServer_clicked()
{
    WebServerHelper::instance()->startNginx();
}

void TesterWebServDialog::on_btnCloseServer_clicked()
{
    WebServerHelper::instance()->stopNginx();
}

void TesterWebServDialog::on_btnOpenHtmlFolder_clicked()
{
    QDesktopServices::openUrl(QUrl::fromLocalFile(htmlFolder()));
}

void TesterWebServDialog::on_btnCheckServer_clicked() {}

void TesterWebServDialog::on_btnOpenRestServer_clicked()
{
    if (!Server::RestServer::IsStarted())
        RestServerHelper::instance()->startServer();
    restCheckTimer->start();
}

void TesterWebServDialog::on_btnCloseRestServer_clicked()
{
    Server::RestServer::Stop();
    restCheckTimer->start();
}

void TesterWebServDialog::on_btnCheckRestServer_clicked()
{
    ui->txbRestServer->setText(Server::RestServer::IsStarted() ? QStringLiteral("Rest服务已开启")
                                                               : QStringLiteral("Rest服务已关闭"));
}
