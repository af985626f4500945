#include "form/panel/WebWinTopRightPanel.h"

#include <QHBoxLayout>
#include <QToolButton>

WebWinTopRightPanel::WebWinTopRightPanel(QWidget *parent)
    : QWidget(parent), m_menuButton(new QToolButton(this))
{
    setObjectName(QStringLiteral("WebWinTopRightPanel"));
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 10, 0);
    m_menuButton->setObjectName(QStringLiteral("btnMenu"));
    m_menuButton->setPopupMode(QToolButton::InstantPopup);
    layout->addWidget(m_menuButton);
}
