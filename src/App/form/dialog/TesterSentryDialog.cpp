#include "form/dialog/TesterSentryDialog.h"

#include "QsLog.h"

#include <QDialogButtonBox>
#include <QPushButton>

#include <stdexcept>

void TesterSentryDialogUi::setupUi(QDialog *dialog)
{
    dialog->setObjectName(QStringLiteral("TesterSentryDialog"));
    dialog->resize(400, 300);
    dialog->setWindowTitle(QStringLiteral("Dialog"));

    pushButton = new QPushButton(QStringLiteral("测试Event上报"), dialog);
    pushButton->setObjectName(QStringLiteral("pushButton"));
    pushButton->setGeometry(QRect(20, 20, 141, 23));
    pushButton->setAutoDefault(false);
    pushButton_2 = new QPushButton(QStringLiteral("测试 Crash"), dialog);
    pushButton_2->setObjectName(QStringLiteral("pushButton_2"));
    pushButton_2->setGeometry(QRect(20, 60, 141, 23));
    pushButton_2->setAutoDefault(false);

    buttonBox = new QDialogButtonBox(dialog);
    buttonBox->setObjectName(QStringLiteral("buttonBox"));
    buttonBox->setGeometry(QRect(30, 240, 341, 32));
    buttonBox->setOrientation(Qt::Horizontal);
    buttonBox->setStandardButtons(QDialogButtonBox::Cancel | QDialogButtonBox::Ok);
    QObject::connect(buttonBox, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttonBox, &QDialogButtonBox::rejected, dialog, &QDialog::reject);

    QMetaObject::connectSlotsByName(dialog);
}

TesterSentryDialog::TesterSentryDialog(QWidget *parent) : QDialog(parent), ui(new TesterSentryDialogUi)
{
    ui->setupUi(this);
}

TesterSentryDialog::~TesterSentryDialog()
{
    delete ui;
}

void TesterSentryDialog::on_pushButton_clicked() {}

void TesterSentryDialog::on_pushButton_2_clicked()
{
    try {
        throw std::runtime_error("crash test");
    } catch (...) {
        QLOG_FATAL() << "Exception Happen!!";
    }
}
