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
    if (m_filePath.isEmpty()) {
        emit clicked(event);
        return;
    }
    // A web address opens as it is; anything else is a local file.
    const QUrl web(m_filePath, QUrl::StrictMode);
    const bool isWeb =
        web.isValid() && (web.scheme() == QLatin1String("http") || web.scheme() == QLatin1String("https"));
    QDesktopServices::openUrl(isWeb ? web : QUrl::fromLocalFile(m_filePath));
}
