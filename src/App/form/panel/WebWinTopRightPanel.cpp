#include "form/panel/WebWinTopRightPanel.h"

#include "qui/control/AvatarWidget.h"

#include <QHBoxLayout>
#include <QPixmap>
#include <QToolButton>

WebWinTopRightPanel::WebWinTopRightPanel(QWidget *parent)
    : QWidget(parent), m_avatarWidget(new AvatarWidget(this)), m_menuButton(new QToolButton(this))
{
    setObjectName(QStringLiteral("WebWinTopRightPanel"));
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 10, 0);
    m_avatarWidget->setObjectName(QStringLiteral("avatarWidget"));
    m_avatarWidget->setAvatar(QPixmap(QStringLiteral(":/resource/image/l_wechat.png")));
    m_avatarWidget->setTexts(QStringLiteral("用户名"), QStringLiteral("VIP"));
    m_avatarWidget->hide();
    layout->addWidget(m_avatarWidget);
    m_menuButton->setObjectName(QStringLiteral("btnMenu"));
    m_menuButton->setPopupMode(QToolButton::InstantPopup);
    layout->addWidget(m_menuButton);
}
