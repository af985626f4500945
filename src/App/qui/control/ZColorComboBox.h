#pragma once

#include "qui/control/ZComboBox.h"

#include <QColor>

// The named colours of Qt from black to dark yellow, with swatches; the value is the colour.
class ZColorComboBox : public ZComboBox
{
    Q_OBJECT
public:
    explicit ZColorComboBox(QWidget *parent = nullptr);

    // A colour name ("#00008b", "darkblue"); "Qt::darkBlue" names the Qt colour constant.
    static QColor colorFromText(const QString &text);

    void refresh() override;

protected slots:
    void ComboBox_currentTextChanged(const QString &text) override;

private:
    void addColorItem(QPixmap &swatch, const QString &text, const QColor &color);
};
