#include "form/dialog/TesterSpeedDialog.h"

#include "CommException.h"
#include "QsLog.h"
#include "SpeedTestInterface.h"
#include "config/Configurations.h"
#include "qui/Toast.h"
#include "util/PluginLoader.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include <exception>
#include <memory>

void TesterSpeedDialogUi::setupUi(QDialog *dialog)
{
    dialog->setObjectName(QStringLiteral("TesterSpeedDialog"));
    dialog->resize(403, 459);
    dialog->setWindowTitle(QStringLiteral("Dialog"));

    label = new QLabel(QStringLiteral("服务器列表"), dialog);
    label->setObjectName(QStringLiteral("label"));
    label->setGeometry(QRect(20, 20, 71, 21));
    teServerList = new QPlainTextEdit(dialog);
    teServerList->setObjectName(QStringLiteral("teServerList"));
    teServerList->setGeometry(QRect(100, 20, 281, 181));
    pbChooseServer = new QPushButton(QStringLiteral("测试"), dialog);
    pbChooseServer->setObjectName(QStringLiteral("pbChooseServer"));
    pbChooseServer->setGeometry(QRect(20, 220, 71, 23));
    leBestServer = new QLineEdit(dialog);
    leBestServer->setObjectName(QStringLiteral("leBestServer"));
    leBestServer->setGeometry(QRect(100, 220, 281, 21));
    label_2 = new QLabel(QStringLiteral("应用服务器"), dialog);
    label_2->setObjectName(QStringLiteral("label_2"));
    label_2->setGeometry(QRect(20, 280, 71, 21));
    leAppServer = new QLineEdit(dialog);
    leAppServer->setObjectName(QStringLiteral("leAppServer"));
    leAppServer->setGeometry(QRect(100, 280, 281, 21));
    pbTestServer = new QPushButton(QStringLiteral("测试"), dialog);
    pbTestServer->setObjectName(QStringLiteral("pbTestServer"));
    pbTestServer->setGeometry(QRect(20, 330, 71, 23));
    lbResult = new QLabel(dialog);
    lbResult->setObjectName(QStringLiteral("lbResult"));
    lbResult->setGeometry(QRect(100, 330, 281, 21));

    buttonBox = new QDialogButtonBox(dialog);
    buttonBox->setObjectName(QStringLiteral("buttonBox"));
    buttonBox->setGeometry(QRect(30, 410, 341, 32));
    buttonBox->setOrientation(Qt::Horizontal);
    buttonBox->setStandardButtons(QDialogButtonBox::Cancel | QDialogButtonBox::Ok);
    QObject::connect(buttonBox, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttonBox, &QDialogButtonBox::rejected, dialog, &QDialog::reject);

    QMetaObject::connectSlotsByName(dialog);
}

TesterSpeedDialog::TesterSpeedDialog(QWidget *parent) : QDialog(parent), ui(new TesterSpeedDialogUi)
{
    ui->setupUi(this);
    const AppConfig config = Configurations::get()->snapshot();
    ui->teServerList->setPlainText(config.serverList);
    ui->leAppServer->setText(config.appServer);
}

TesterSpeedDialog::~TesterSpeedDialog()
{
    delete ui;
}

SpeedTestInterface *TesterSpeedDialog::plugin()
{
    if (m_test)
        return m_test;
    QString reason;
    try {
        // The loaded instance belongs to the program's server choice, which acts on every answer
        // it gives; the dialog asks an instance of its own.
        if (SpeedTestInterface *shared = speedTestLoader()->instance) {
            QObject *made = shared->metaObject()->newInstance();
            m_test = qobject_cast<SpeedTestInterface *>(made);
            if (m_test) {
                m_test->setParent(this);
                connect(m_test, &SpeedTestInterface::bestServer, this, &TesterSpeedDialog::onBestServer);
                connect(m_test, &SpeedTestInterface::serverUsable, this, &TesterSpeedDialog::onServerUsable);
                return m_test;
            }
            delete made;
            reason = QStringLiteral("the plug-in cannot make a speed test of its own");
        }
    } catch (CommException *e) {
        std::unique_ptr<CommException> owned(e);
        reason = e->message();
    } catch (std::exception *e) {
        std::unique_ptr<std::exception> owned(e);
        reason = QStringLiteral("the plug-in file did not load");
    }
    QLOG_WARN() << "TesterSpeedDialog: the speed-test plug-in is not available:" << reason;
    Toast::showTip(1, QStringLiteral("测速插件不可用"), tipMs);
    return nullptr;
}

void TesterSpeedDialog::on_pbChooseServer_clicked()
{
    const QStringList servers = ui->teServerList->toPlainText().split(QLatin1Char(';'));
    if (SpeedTestInterface *test = plugin())
        test->chooseServer(servers);
}

void TesterSpeedDialog::on_pbTestServer_clicked()
{
    const QString server = ui->leAppServer->text();
    if (SpeedTestInterface *test = plugin())
        test->checkServer(server);
}

void TesterSpeedDialog::onBestServer(QString server)
{
    QLOG_DEBUG() << "TesterSpeedDialog best server:" << server;
    ui->leBestServer->setText(server);
}

void TesterSpeedDialog::onServerUsable(bool usable)
{
    QLOG_DEBUG() << "TesterSpeedDialog server usable:" << usable;
    ui->lbResult->setText(usable ? QStringLiteral("true") : QStringLiteral("false"));
}
