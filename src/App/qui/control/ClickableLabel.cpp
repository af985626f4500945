#include "qui/control/ClickableLabel.h"

#include <QDesktopServices>
#include <QMouseEvent>
#include <QUrl>

ClickableLabel::ClickableLabel(QWidget *parent, Qt::WindowFlags flags) : QLabel(parent, flags) {}

void ClickableLabel::mousePressEvent(QMouseEvent *event)
{
    if (!event)
        return;
    const Qt::MouseButtons buttons = event->buttons();
    if (buttons != Qt::LeftButton && buttons != Qt::RightButton && buttons != Qt::MiddleButton)
        return;
    if (m_filePath.isEmpty())
        emit clicked(event);
    else
        QDesktopServices::openUrl(QUrl::fromLocalFile(m_filePath));
}
