#include "form/floating/MouseKeyStatusWidget.h"

#include <QLabel>
#include <QVBoxLayout>

MouseKeyStatusWidget::MouseKeyStatusWidget(QWidget *parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint), m_text(new QLabel(this))
{
    setObjectName(QStringLiteral("MouseKeyStatusWidget"));
    setAttribute(Qt::WA_ShowWithoutActivating);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_text);
}

void MouseKeyStatusWidget::showStatus(int kind, const QString &text)
{
    m_kind = kind;
    m_text->setText(text);
}

QString MouseKeyStatusWidget::text() const
{
    return m_text->text();
}
