#pragma once

#include "form/tester/HighlightDelegate.h"

// Paints a row in its level colour with every occurrence of the highlight text (any letter
// case) on yellow in black letters; an empty highlight leaves the row to the base delegate.
class HighlightItemDelegate : public HighlightDelegate
{
    Q_OBJECT
public:
    explicit HighlightItemDelegate(QObject *parent = nullptr);

protected:
    QColor textColor(const QModelIndex &index, const QColor &fallback) const override;
};
