#include "form/floating/FullScreenWidget.h"

FullScreenWidget::FullScreenWidget(QWidget *parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("FullScreenWidget"));
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void FullScreenWidget::startFunction(int function)
{
    m_function = function;
    m_level = 0;
}

void FullScreenWidget::stopFunction()
{
    m_function = None;
    m_level = 0;
}

void FullScreenWidget::levelUp()
{
    if (m_function != None)
        ++m_level;
}

void FullScreenWidget::levelDown()
{
    if (m_function != None)
        --m_level;
}
