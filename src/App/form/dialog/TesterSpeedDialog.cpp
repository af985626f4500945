#include "form/dialog/TesterSpeedDialog.h"

TesterSpeedDialog::TesterSpeedDialog(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TesterSpeedDialog"));
    setWindowTitle(QStringLiteral("应用服务器连接测试"));
    setAttribute(Qt::WA_DeleteOnClose);
    resize(640, 480);
}
