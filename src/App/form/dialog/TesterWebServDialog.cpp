#include "form/dialog/TesterWebServDialog.h"

TesterWebServDialog::TesterWebServDialog(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TesterWebServDialog"));
    setWindowTitle(QStringLiteral("Web服务测试"));
    setAttribute(Qt::WA_DeleteOnClose);
    resize(640, 480);
}
