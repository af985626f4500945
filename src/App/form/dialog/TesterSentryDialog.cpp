#include "form/dialog/TesterSentryDialog.h"

TesterSentryDialog::TesterSentryDialog(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TesterSentryDialog"));
    setWindowTitle(QStringLiteral("Sentry 测试"));
    setAttribute(Qt::WA_DeleteOnClose);
    resize(640, 480);
}
