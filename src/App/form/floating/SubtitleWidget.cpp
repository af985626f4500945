#include "form/floating/SubtitleWidget.h"

#include "util/AppHelper.h"

#include <QLabel>
#include <QScreen>
#include <QVBoxLayout>

SubtitleWidget::SubtitleWidget(QWidget *parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      m_text(new QLabel(this)), m_translated(new QLabel(this))
{
    setObjectName(QStringLiteral("SubtitleWidget"));
    setAttribute(Qt::WA_ShowWithoutActivating);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_text);
    layout->addWidget(m_translated);
}

void SubtitleWidget::showText(const QString &text)
{
    m_text->setText(text);
}

void SubtitleWidget::showTranslatedText(const QString &text)
{
    m_translated->setText(text);
}

void SubtitleWidget::placeAtBottom()
{
    const QScreen *screen = AppHelper::getCurrentScreen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    const QSize size = sizeHint().boundedTo(area.size());
    move(area.center().x() - size.width() / 2, area.bottom() - size.height() + 1);
}

void SubtitleWidget::updateStyle()
{
    update();
}

QString SubtitleWidget::text() const
{
    return m_text->text();
}

QString SubtitleWidget::translatedText() const
{
    return m_translated->text();
}
