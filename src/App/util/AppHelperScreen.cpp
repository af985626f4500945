#include "QsLog.h"
#include "util/AppHelper.h"

#include <QCursor>
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>

QScreen *AppHelper::getCurrentScreen(const QPoint *point)
{
    try {
        const QPoint at = point ? *point : QCursor::pos();
        const bool usable =
            at != QPoint(0, 0) && at.x() >= 0 && at.x() <= 1000000 && at.y() >= 0 && at.y() <= 1000000;
        if (usable)
            return QGuiApplication::screenAt(at);
        return QGuiApplication::primaryScreen();
    } catch (...) {
        QLOG_ERROR() << "Crash in getCurrentScreen";
        return nullptr;
    }
}

QImage AppHelper::grabScreenImage(WId window, int x, int y, int width, int height)
{
    QScreen *screen = getCurrentScreen(nullptr);
    if (!screen)
        return QImage();
    // For window 0 the rectangle is relative to that screen, not to the whole desktop.
    return screen->grabWindow(window, x, y, width, height).toImage();
}
