#include "form/floating/TypingTextWidget.h"

#include "util/AppHelper.h"

#include <QLabel>
#include <QScreen>
#include <QVBoxLayout>

TypingTextWidget::TypingTextWidget(int actionType, const QString &title, QWidget *parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      m_actionType(actionType), m_title(new QLabel(title, this)), m_text(new QLabel(this))
{
    setAttribute(Qt::WA_ShowWithoutActivating);
    m_text->setWordWrap(true);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_title);
    layout->addWidget(m_text);
}

void TypingTextWidget::start()
{
    m_volumeLevel = 0;
    show();
}

void TypingTextWidget::stop()
{
    hide();
    m_volumeLevel = 0;
    m_text->clear();
}

void TypingTextWidget::applyMode(int mode, const QString &text)
{
    m_actionType = mode;
    m_title->setText(text);
}

void TypingTextWidget::updatePosition()
{
    const QScreen *screen = AppHelper::getCurrentScreen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    const QSize size = sizeHint().boundedTo(area.size());
    move(area.center().x() - size.width() / 2, area.bottom() - size.height() - 99);
}

QString TypingTextWidget::title() const
{
    return m_title->text();
}

QString TypingTextWidget::text() const
{
    return m_text->text();
}

void TypingTextWidget::updateText(const QString &text)
{
    m_text->setText(text);
}

void TypingTextWidget::setVolumeLevel(int level)
{
    m_volumeLevel = level;
}
