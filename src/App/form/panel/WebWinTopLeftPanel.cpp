#include "form/panel/WebWinTopLeftPanel.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPixmap>

WebWinTopLeftPanel::WebWinTopLeftPanel(QWidget *parent)
    : QWidget(parent), m_logo(new QLabel(this)), m_title(new QLabel(this))
{
    setObjectName(QStringLiteral("WebWinTopLeftPanel"));
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(10, 0, 10, 0);
    m_logo->setObjectName(QStringLiteral("lbLogo"));
    m_logo->setText(QStringLiteral("Zarn"));
    m_logo->installEventFilter(this);
    layout->addWidget(m_logo);
    m_title->setObjectName(QStringLiteral("label"));
    m_title->hide();
    layout->addWidget(m_title);
}

void WebWinTopLeftPanel::setLogo(const QString &imagePath, const QString &title, const QString &,
                                 const QString &titleColor)
{
    const QPixmap picture(imagePath);
    if (!picture.isNull()) {
        m_logo->setFixedSize(42, 42);
        m_logo->setPixmap(picture.scaled(m_logo->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
    }
    if (title.isEmpty()) {
        m_title->hide();
    } else {
        m_title->setText(title);
        m_title->show();
    }
    setTitleColor(titleColor);
}

void WebWinTopLeftPanel::setTitle(const QString &text)
{
    m_title->setText(text);
    m_title->show();
}

void WebWinTopLeftPanel::setTitleColor(const QString &color)
{
    m_title->setStyleSheet(QStringLiteral("color:%1").arg(color));
}

bool WebWinTopLeftPanel::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_logo && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton)
        emit lbLogoClicked();
    return QWidget::eventFilter(watched, event);
}
