#include "form/panel/WindowTitlePanel.h"

#include "LangHelper.h"
#include "form/panel/WebWinTopRightPanel.h"
#include "util/IconHelper.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>

namespace WindowTitlePanelImpl {

template <typename T> T *sized(T *widget, const char *name)
{
    widget->setObjectName(QLatin1String(name));
    widget->setMinimumSize(24, 24);
    widget->setMaximumSize(28, 28);
    return widget;
}

} // namespace WindowTitlePanelImpl

WindowTitlePanel::WindowTitlePanel(QWidget *parent) : QWidget(parent)
{
    using WindowTitlePanelImpl::sized;
    setObjectName(QStringLiteral("WindowTitlePanel"));
    resize(495, 50);
    setProperty("canMove", false);
    m_layout = new QHBoxLayout(this);
    m_layout->setObjectName(QStringLiteral("horizontalLayout"));
    m_icon = sized(new QLabel(this), "lblIcon");
    m_layout->addWidget(m_icon);
    m_title = new QLabel(this);
    m_title->setObjectName(QStringLiteral("lblTitle"));
    m_layout->addWidget(m_title);
    m_layout->addStretch(1);
    m_refresh = sized(new QPushButton(this), "btnRefresh");
    m_refresh->setStyleSheet(
        QStringLiteral("QPushButton{border-image:url(:/resource/image/status/refresh.png)}\n"
                       "QPushButton:hover{border-image:url(:/resource/image/status/refresh_hov.png)}\n"
                       "QPushButton:pressed{border-image:url(:/resource/image/status/refresh_prd.png)}\n"));
    m_layout->addWidget(m_refresh);
    m_min = sized(new QPushButton(this), "btnMin");
    m_layout->addWidget(m_min);
    m_max = sized(new QPushButton(this), "btnMax");
    m_layout->addWidget(m_max);
    m_exit = sized(new QPushButton(this), "btnExit");
    m_layout->addWidget(m_exit);

    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Qt::white);
    setPalette(palette);
    m_icon->setPixmap(QPixmap(QStringLiteral(":/logo/logo.png")));
    m_icon->setScaledContents(true);
    initButtons();
}

void WindowTitlePanel::initButtons()
{
    IconHelper::setGlobalOption(0);
    IconHelper::setIcon(m_min, QChar(WebWinTopRightPanel::glyphMin), 16);
    IconHelper::setIcon(m_exit, QChar(WebWinTopRightPanel::glyphClose), 16);
    IconHelper::setIcon(m_max, QChar(WebWinTopRightPanel::glyphMax), 16);
    m_refresh->setToolTip(
        LangHelper::getUIString(QStringLiteral("i18n_refreshBtn_tips"), QStringLiteral("刷新")));
    m_min->setToolTip(LangHelper::getUIString(QStringLiteral("i18n_minBtn_tips"), QStringLiteral("最小化")));
    m_max->setToolTip(
        LangHelper::getUIString(QStringLiteral("i18n_maxBtfren_tips"), QStringLiteral("最大化")));
    m_exit->setToolTip(
        LangHelper::getUIString(QStringLiteral("i18n_exitBtfren_tips"), QStringLiteral("关闭")));
}

void WindowTitlePanel::setTitle(const QString &text)
{
    m_title->setText(text);
    m_title->adjustSize();
}

void WindowTitlePanel::setIconVisible(bool visible)
{
    if (!visible) {
        m_icon->hide();
        return;
    }
    m_icon->setPixmap(QPixmap(QStringLiteral(":/logo/logo.png")));
    m_icon->setScaledContents(true);
}

void WindowTitlePanel::insertWidget(int index, QWidget *widget)
{
    m_layout->insertWidget(index, widget, 0);
}
