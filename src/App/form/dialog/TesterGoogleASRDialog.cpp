#include "form/dialog/TesterGoogleASRDialog.h"

TesterGoogleASRDialog::TesterGoogleASRDialog(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TesterGoogleASRDialog"));
    setWindowTitle(QStringLiteral("Google ASR test"));
    setAttribute(Qt::WA_DeleteOnClose);
    resize(640, 480);
}
