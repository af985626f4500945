#include "form/dialog/TesterEncryptDialog.h"

TesterEncryptDialog::TesterEncryptDialog(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TesterEncryptDialog"));
    setWindowTitle(QStringLiteral("AES加密解密"));
    setAttribute(Qt::WA_DeleteOnClose);
    resize(640, 480);
}
