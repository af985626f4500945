#include "form/dialog/TesterDialog.h"

TesterDialog::TesterDialog(QWidget *parent, int level) : QDialog(parent), m_level(level)
{
    setObjectName(QStringLiteral("TesterDialog"));
    setWindowTitle(QStringLiteral("开发测试工具"));
    setAttribute(Qt::WA_DeleteOnClose);
    resize(640, 480);
}
