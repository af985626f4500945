#include "form/dialog/ContainerDialog.h"

#include <QGridLayout>
#include <QIcon>

ContainerDialog::ContainerDialog(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("ContainerDialog"));
    resize(400, 300);
    setWindowIcon(QIcon(QStringLiteral(":/logo/logo.png")));
    setWindowTitle(QString());
    gridLayout = new QGridLayout(this);
    gridLayout->setObjectName(QStringLiteral("gridLayout"));
    gridLayout->setSpacing(0);
    gridLayout->setContentsMargins(0, 0, 0, 0);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
}

void ContainerDialog::setWidget(QWidget *widget)
{
    if (!widget)
        return;
    const QSize size = widget->size();
    widget->setParent(this);
    gridLayout->addWidget(widget);
    setFixedSize(size);
}

void ContainerDialog::initWindow()
{
    setWindowTitle(QStringLiteral("  "));
    setWindowFlags((windowFlags() & ~Qt::WindowType_Mask) | Qt::Drawer);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
}
