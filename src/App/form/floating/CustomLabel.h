#pragma once

#include "device/ContextContainer.h"

#include <QColor>
#include <QLabel>

class QMouseEvent;

// The mode label of the typing bubble: the function's text over a thin level bar along its
// bottom edge, filled with the product colour.
class CustomLabel : public QLabel, public ContextContainer
{
    Q_OBJECT
    Q_PROPERTY(int value READ value WRITE setValue)
    Q_PROPERTY(QString info READ info WRITE setInfo)
    Q_PROPERTY(QColor backColor READ backColor WRITE setBackColor)
public:
    explicit CustomLabel(QWidget *parent = nullptr);

    int value() const { return m_value; }
    // Repaints the label.
    void setValue(int value);
    QString info() const { return m_info; }
    // Stores the text and shows it at once.
    void setInfo(const QString &info);
    QColor backColor() const { return m_backColor; }
    // Only stores the colour.
    void setBackColor(const QColor &color) { m_backColor = color; }

    // The width of the level bar for the value at the current label width; 0 below 1.
    int barWidth() const;

signals:
    void clicked(QMouseEvent *e);

protected:
    void mousePressEvent(QMouseEvent *e) override;
    void enterEvent(QEvent *e) override;
    // Shows info again, replacing an offline notice.
    void leaveEvent(QEvent *e) override;
    void paintEvent(QPaintEvent *e) override;

private:
    int m_value = 0;
    QString m_info;
    QColor m_backColor;
};
