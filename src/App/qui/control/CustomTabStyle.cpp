#include "qui/control/CustomTabStyle.h"

#include "util/IconHelper.h"

#include <QPainter>
#include <QStyleOptionTab>

void CustomTabStyle::drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                                 const QWidget *widget) const
{
    const auto *tab = qstyleoption_cast<const QStyleOptionTab *>(option);
    if (element != CE_TabBarTab || !tab) {
        QProxyStyle::drawControl(element, option, painter, widget);
        return;
    }
    initWidgetKitResources();
    const QRect rect = tab->rect;
    painter->drawRect(rect);
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    const int x = rect.left();
    const int c = rect.height() / 2;
    painter->drawText(QPoint(x + 10, c - painter->fontMetrics().height() / 2), tab->text);
    const struct
    {
        const char *path;
        int dx;
    } icons[] = {{":/resource/image/laserControl/laserControl.png", 10},
                 {":/resource/image/status/usb.png", 90},
                 {":/resource/image/status/bluetooth_disabled.png", 102},
                 {":/resource/image/status/battery_full.png", 114}};
    for (const auto &icon : icons) {
        const QPixmap pixmap(QLatin1String(icon.path));
        painter->drawPixmap(x + icon.dx, c - pixmap.height() / 2, pixmap);
    }
}
