#include "form/tester/HighlightDelegate.h"

#include <QPainter>

HighlightDelegate::HighlightDelegate(QObject *parent) : QStyledItemDelegate(parent) {}

QColor HighlightDelegate::textColor(const QModelIndex &index, const QColor &fallback) const
{
    Q_UNUSED(index);
    return fallback;
}

void HighlightDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                              const QModelIndex &index) const
{
    if (m_highlightText.isEmpty()) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }

    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    const bool selected = opt.state & QStyle::State_Selected;
    painter->save();
    QColor pen;
    if (selected) {
        painter->fillRect(opt.rect, opt.palette.brush(QPalette::Highlight));
        pen = opt.palette.color(QPalette::HighlightedText);
    } else {
        painter->fillRect(opt.rect, opt.backgroundBrush);
        pen = opt.palette.color(QPalette::Text);
    }
    pen = textColor(index, pen);
    painter->setFont(opt.font);
    const QFontMetrics metrics(opt.font);
    const QString text = index.data(Qt::DisplayRole).toString();
    QRect rect = opt.rect.adjusted(5, 0, 0, 0);
    const int flags = Qt::AlignLeft | Qt::AlignVCenter;
    auto draw = [&](const QString &piece, const QColor &color) {
        painter->setPen(color);
        painter->drawText(rect, flags, piece);
        rect.setLeft(rect.left() + metrics.horizontalAdvance(piece));
    };

    const QColor highlight = selected ? QColor(255, 255, 0, 150) : QColor(255, 255, 0);
    int from = 0;
    for (;;) {
        const int at = text.indexOf(m_highlightText, from, Qt::CaseInsensitive);
        if (at < 0)
            break;
        if (at > from)
            draw(text.mid(from, at - from), pen);
        const QString occurrence = text.mid(at, m_highlightText.size());
        painter->fillRect(
            QRect(rect.left(), opt.rect.top(), metrics.horizontalAdvance(occurrence), opt.rect.height()),
            highlight);
        draw(occurrence, Qt::black);
        from = at + m_highlightText.size();
    }
    if (from < text.size())
        draw(text.mid(from), pen);
    painter->restore();
}
