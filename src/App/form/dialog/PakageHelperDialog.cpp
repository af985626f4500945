#include "form/dialog/PakageHelperDialog.h"

PakageHelperDialog::PakageHelperDialog(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("PakageHelperDialog"));
    setWindowTitle(QStringLiteral("打包助手"));
    setAttribute(Qt::WA_DeleteOnClose);
    resize(640, 480);
}
