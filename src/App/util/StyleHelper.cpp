#include "util/StyleHelper.h"

#include "QsLog.h"

#include <QFormLayout>
#include <QGridLayout>
#include <QLayout>
#include <QScreen>
#include <QWidget>

int StyleHelper::s_screenWidth = 1920;
int StyleHelper::s_screenHeight = 1080;
int StyleHelper::s_logicalDpi = 96;
double StyleHelper::s_scale = 0;

namespace {

int cut(int value, double scale)
{
    return static_cast<int>(value * scale);
}

} // namespace

void StyleHelper::scaleLayouts(QScreen *screen, QWidget *root)
{
    if (!screen || !root) {
        QLOG_WARN() << "StyleHelper::scaleLayouts without a screen or a widget";
        return;
    }
    const QRect geometry = screen->geometry();
    s_screenWidth = geometry.width();
    s_screenHeight = geometry.height();
    s_logicalDpi = static_cast<int>(screen->logicalDotsPerInchX());
    s_scale = s_logicalDpi / 96.0;
    QLOG_DEBUG() << "StyleHelper::scaleLayouts logical DPI:" << s_logicalDpi << "scale:" << s_scale;

    const double scale = s_scale;
    for (QLayout *layout : root->findChildren<QLayout *>()) {
        const QMargins margins = layout->contentsMargins();
        layout->setContentsMargins(cut(margins.left(), scale), cut(margins.top(), scale),
                                   cut(margins.right(), scale), cut(margins.bottom(), scale));
        if (auto *grid = qobject_cast<QGridLayout *>(layout)) {
            grid->setHorizontalSpacing(cut(grid->horizontalSpacing(), scale));
            grid->setVerticalSpacing(cut(grid->verticalSpacing(), scale));
        } else if (auto *form = qobject_cast<QFormLayout *>(layout)) {
            form->setHorizontalSpacing(cut(form->horizontalSpacing(), scale));
            form->setVerticalSpacing(cut(form->verticalSpacing(), scale));
        } else {
            layout->setSpacing(cut(layout->spacing(), scale));
        }
    }
}
