#include "form/panel/WebWinTopLeftPanel.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>

WebWinTopLeftPanel::WebWinTopLeftPanel(QWidget *parent) : QWidget(parent), m_logo(new QLabel(this))
{
    setObjectName(QStringLiteral("WebWinTopLeftPanel"));
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(10, 0, 10, 0);
    m_logo->setObjectName(QStringLiteral("lbLogo"));
    m_logo->setText(QStringLiteral("Zarn"));
    m_logo->installEventFilter(this);
    layout->addWidget(m_logo);
}

bool WebWinTopLeftPanel::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_logo && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton)
        emit lbLogoClicked();
    return QWidget::eventFilter(watched, event);
}
