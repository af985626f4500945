#include "form/tester/HighlightItemDelegate.h"

#include <QPainter>

HighlightItemDelegate::HighlightItemDelegate(QObject *parent) : QStyledItemDelegate(parent) {}

void HighlightItemDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                                  const QModelIndex &index) const
{
    if (m_highlightText.isEmpty()) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    const QPen keptPen = painter->pen();
    const bool selected = opt.state & QStyle::State_Selected;
    QColor pen;
    if (selected) {
        painter->fillRect(opt.rect, opt.palette.brush(QPalette::Highlight));
        pen = opt.palette.color(QPalette::HighlightedText);
    } else {
        painter->fillRect(opt.rect, opt.backgroundBrush);
        pen = opt.palette.color(QPalette::Text);
    }
    const QString text = index.data(Qt::DisplayRole).toString();
    const QVariant foreground = index.data(Qt::ForegroundRole);
    if (foreground.canConvert<QColor>()) {
        const QColor color = foreground.value<QColor>();
        if (color.isValid())
            pen = color;
    }
    painter->setPen(pen);
    const QFontMetrics metrics = painter->fontMetrics();
    int x = opt.rect.left() + 5;
    auto draw = [&](const QString &piece) {
        const QRect rect(QPoint(x, opt.rect.top()), opt.rect.bottomRight());
        painter->drawText(rect, Qt::AlignLeft | Qt::AlignVCenter, piece);
        x += metrics.horizontalAdvance(piece);
    };
    const QColor yellow(255, 255, 0, selected ? 150 : 255);
    int from = 0;
    for (;;) {
        const int at = text.indexOf(m_highlightText, from, Qt::CaseInsensitive);
        if (at < 0)
            break;
        if (at > from)
            draw(text.mid(from, at - from));
        const QString occurrence = text.mid(at, m_highlightText.size());
        painter->fillRect(QRect(x, opt.rect.top(), metrics.horizontalAdvance(occurrence), opt.rect.height()),
                          yellow);
        const QPen before = painter->pen();
        painter->setPen(Qt::black);
        draw(occurrence);
        painter->setPen(before);
        from = at + m_highlightText.size();
    }
    if (from < text.size())
        draw(text.mid(from));
    painter->setPen(keptPen);
}
