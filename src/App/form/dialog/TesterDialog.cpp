#include "form/dialog/TesterDialog.h"

#include "form/tester/PasteTester.h"

#include <QPushButton>
#include <QVBoxLayout>

TesterDialog::TesterDialog(QWidget *parent, int level) : QDialog(parent), m_level(level)
{
    setObjectName(QStringLiteral("TesterDialog"));
    setWindowTitle(QStringLiteral("开发测试工具"));
    setAttribute(Qt::WA_DeleteOnClose);
    resize(640, 480);
    auto *layout = new QVBoxLayout(this);
    auto *paste = new QPushButton(QStringLiteral("粘贴测试"), this);
    paste->setObjectName(QStringLiteral("btnPasteTest"));
    layout->addWidget(paste);
    layout->addStretch();
    QMetaObject::connectSlotsByName(this);
}

void TesterDialog::on_btnPasteTest_clicked()
{
    auto *tester = new PasteTester(this);
    tester->setAttribute(Qt::WA_DeleteOnClose);
    tester->show();
}
