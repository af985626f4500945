#pragma once

#include <QStyledItemDelegate>

// Paints a row with every occurrence of the highlight text (any letter case) on yellow, the
// letters in black; an empty highlight leaves the row to the standard delegate.
class HighlightDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    explicit HighlightDelegate(QObject *parent = nullptr);

    void setHighlightText(const QString &text) { m_highlightText = text; }
    QString highlightText() const { return m_highlightText; }

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;

protected:
    // The colour of the letters outside the highlights.
    virtual QColor textColor(const QModelIndex &index, const QColor &fallback) const;

private:
    QString m_highlightText;
};
