#include "form/webview/WebWinTitlePanel.h"

#include "form/panel/WebWinTopRightPanel.h"
#include "util/IconHelper.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QToolButton>

WebWinTitlePanel::WebWinTitlePanel(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("WebWinTitlePanel"));
    resize(495, 50);
    setMouseTracking(true);
    setProperty("canMove", false);
    setWindowTitle(QStringLiteral("Form"));
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, QColor(QStringLiteral("#F8F8F8")));
    setPalette(palette);

    m_layout = new QHBoxLayout(this);
    m_layout->setObjectName(QStringLiteral("horizontalLayout"));
    m_icon = new QLabel(this);
    m_icon->setObjectName(QStringLiteral("lblIcon"));
    m_icon->setMinimumSize(24, 24);
    m_icon->setPixmap(QPixmap(QStringLiteral(":/logo/logo2.png")));
    m_layout->addWidget(m_icon);
    m_title = new QLabel(this);
    m_title->setObjectName(QStringLiteral("lblTitle"));
    QFont font = m_title->font();
    font.setPointSize(9);
    m_title->setFont(font);
    m_title->setText(QStringLiteral("Kelvarin"));
    m_layout->addWidget(m_title);
    m_menu = new QToolButton(this);
    m_menu->setObjectName(QStringLiteral("btnMenu"));
    m_menu->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    m_menu->setMinimumSize(32, 32);
    m_menu->setPopupMode(QToolButton::InstantPopup);
    m_menu->setText(QStringLiteral("..."));
    m_layout->addWidget(m_menu);
    m_refresh = new QPushButton(this);
    m_refresh->setObjectName(QStringLiteral("btnRefresh"));
    m_refresh->setMinimumSize(32, 32);
    m_refresh->setFocusPolicy(Qt::TabFocus);
    m_refresh->setAutoRepeatDelay(0);
    m_refresh->setAutoRepeatInterval(0);
    m_refresh->setAutoDefault(false);
    m_layout->addWidget(m_refresh);
    m_layout->addSpacerItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    applyIcons();
}

void WebWinTitlePanel::setIconVisible(bool visible)
{
    if (visible)
        m_icon->setPixmap(QPixmap(QStringLiteral(":/logo/logo2.png")));
    m_icon->setVisible(visible);
}

void WebWinTitlePanel::applyIcons()
{
    scale(1.0);
}

void WebWinTitlePanel::insertWidget(int index, QWidget *widget)
{
    m_layout->insertWidget(index, widget);
}

void WebWinTitlePanel::scale(double factor)
{
    const int side = qRound(32 * factor);
    m_menu->setFixedSize(side, side);
    m_refresh->setFixedSize(side, side);
    IconHelper::setIcon(m_menu, QChar(WebWinTopRightPanel::glyphMenu), int(18 * factor));
    IconHelper::setIcon(m_refresh, QChar(WebWinTopRightPanel::glyphRefresh), int(18 * factor));
}

void WebWinTitlePanel::setTitle(const QString &text)
{
    m_title->setText(text);
    m_title->adjustSize();
    m_title->show();
}
