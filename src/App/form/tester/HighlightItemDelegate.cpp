#include "form/tester/HighlightItemDelegate.h"

HighlightItemDelegate::HighlightItemDelegate(QObject *parent) : HighlightDelegate(parent) {}

QColor HighlightItemDelegate::textColor(const QModelIndex &index, const QColor &fallback) const
{
    const QVariant foreground = index.data(Qt::ForegroundRole);
    if (foreground.canConvert<QColor>()) {
        const QColor color = foreground.value<QColor>();
        if (color.isValid())
            return color;
    }
    return fallback;
}
