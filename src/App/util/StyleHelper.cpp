#include "util/StyleHelper.h"

#include "QsLog.h"

#include <QBoxLayout>
#include <QFormLayout>
#include <QGridLayout>
#include <QHash>
#include <QLayout>
#include <QScreen>
#include <QString>
#include <QStyle>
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

// A layout's horizontal and vertical spacing; -1 for one the layout does not state itself.
struct Spacing
{
    int horizontal;
    int vertical;
};

// A value no layout states, for telling apart a spacing that follows the parent layout.
constexpr int ProbeSpacing = 7919;

// The spacings as the layout reports them: an unset one reads as its surroundings'.
Spacing reported(const QLayout *layout)
{
    if (auto *grid = qobject_cast<const QGridLayout *>(layout))
        return {grid->horizontalSpacing(), grid->verticalSpacing()};
    if (auto *form = qobject_cast<const QFormLayout *>(layout))
        return {form->horizontalSpacing(), form->verticalSpacing()};
    const int spacing = layout->spacing();
    return {spacing, spacing};
}

// -1 unsets a spacing: it follows its surroundings again.
void apply(QLayout *layout, const Spacing &spacing)
{
    if (auto *grid = qobject_cast<QGridLayout *>(layout)) {
        grid->setHorizontalSpacing(spacing.horizontal);
        grid->setVerticalSpacing(spacing.vertical);
    } else if (auto *form = qobject_cast<QFormLayout *>(layout)) {
        form->setHorizontalSpacing(spacing.horizontal);
        form->setVerticalSpacing(spacing.vertical);
    } else {
        layout->setSpacing(spacing.horizontal);
    }
}

// The spacing a top layout takes from its widget's style when it states none.
Spacing styleSpacing(const QLayout *layout, const QWidget *widget)
{
    const QStyle *style = widget->style();
    const int horizontal = style->pixelMetric(QStyle::PM_LayoutHorizontalSpacing, nullptr, widget);
    const int vertical = style->pixelMetric(QStyle::PM_LayoutVerticalSpacing, nullptr, widget);
    if (auto *box = qobject_cast<const QBoxLayout *>(layout)) {
        const bool across =
            box->direction() == QBoxLayout::LeftToRight || box->direction() == QBoxLayout::RightToLeft;
        const int spacing = across ? horizontal : vertical;
        return {spacing, spacing};
    }
    if (qobject_cast<const QGridLayout *>(layout) || qobject_cast<const QFormLayout *>(layout))
        return {horizontal, vertical};
    return {horizontal, horizontal};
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
    // Parents come before the layouts nested in them, so a parent's spacing is final when its
    // children are looked at. A spacing the layout does not state stays unset: it follows the
    // parent layout (scaled once there) or the style.
    QHash<QLayout *, Spacing> final;
    for (QLayout *layout : root->findChildren<QLayout *>()) {
        const QMargins margins = layout->contentsMargins();
        layout->setContentsMargins(cut(margins.left(), scale), cut(margins.top(), scale),
                                   cut(margins.right(), scale), cut(margins.bottom(), scale));

        Spacing own = reported(layout);
        auto *parentLayout = qobject_cast<QLayout *>(layout->parent());
        if (parentLayout && final.contains(parentLayout)) {
            apply(parentLayout, {ProbeSpacing, ProbeSpacing});
            const Spacing probed = reported(layout);
            apply(parentLayout, final.value(parentLayout));
            if (probed.horizontal == ProbeSpacing)
                own.horizontal = -1;
            if (probed.vertical == ProbeSpacing)
                own.vertical = -1;
        } else if (!parentLayout && layout->parentWidget()) {
            // The style's own value reads as unset: it is not the layout's to scale.
            const Spacing fromStyle = styleSpacing(layout, layout->parentWidget());
            if (own.horizontal == fromStyle.horizontal)
                own.horizontal = -1;
            if (own.vertical == fromStyle.vertical)
                own.vertical = -1;
        }
        const Spacing scaled{own.horizontal < 0 ? -1 : cut(own.horizontal, scale),
                             own.vertical < 0 ? -1 : cut(own.vertical, scale)};
        apply(layout, scaled);
        final.insert(layout, scaled);
    }
}

QString StyleHelper::sheetColour(const QString &catalogueColour)
{
    if (catalogueColour.isEmpty())
        return QString();
    if (catalogueColour.startsWith(QLatin1Char('#')) ||
        catalogueColour.startsWith(QLatin1String("qlineargradient"), Qt::CaseInsensitive))
        return catalogueColour;
    return QLatin1Char('#') + catalogueColour;
}
