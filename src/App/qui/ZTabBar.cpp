#include "qui/ZTabBar.h"

ZTabBar::ZTabBar(QWidget *parent) : QTabBar(parent) {}

void ZTabBar::setScaleFactor(double factor)
{
    if (factor > 0)
        m_scaleFactor = factor;
}

void ZTabBar::setUiScaleFactor(double factor)
{
    if (factor > 0)
        m_uiScaleFactor = factor;
}
