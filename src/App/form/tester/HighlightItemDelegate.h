#pragma once

#include <QStyledItemDelegate>

// Paints a row in its level colour with every occurrence of the highlight text (any letter
// case) on yellow in black letters; an empty highlight leaves the row to the base delegate.
class HighlightItemDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    explicit HighlightItemDelegate(QObject *parent = nullptr);

    void setHighlightText(const QString &text) { m_highlightText = text; }
    QString highlightText() const { return m_highlightText; }

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;

private:
    QString m_highlightText;
};
