#pragma once

#include <QColor>
#include <QWidget>

// A level meter: a row (or column) of rounded bars, the first value of them lit with a gradient.
class BarVolume : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(int value READ getValue WRITE setValue)
    Q_PROPERTY(int step READ getStep WRITE setStep)
    Q_PROPERTY(int space READ getSpace WRITE setSpace)
    Q_PROPERTY(int padding READ getPadding WRITE setPadding)
    Q_PROPERTY(int radius READ getRadius WRITE setRadius)
    Q_PROPERTY(QColor bgColorStart READ getBgColorStart WRITE setBgColorStart)
    Q_PROPERTY(QColor bgColorEnd READ getBgColorEnd WRITE setBgColorEnd)
    Q_PROPERTY(QColor barBgColor READ getBarBgColor WRITE setBarBgColor)
    Q_PROPERTY(QColor barColorStart READ getBarColorStart WRITE setBarColorStart)
    Q_PROPERTY(QColor barColorMid READ getBarColorMid WRITE setBarColorMid)
    Q_PROPERTY(QColor barColorEnd READ getBarColorEnd WRITE setBarColorEnd)
public:
    explicit BarVolume(QWidget *parent = nullptr);

    bool isHorizontal() const { return horizontal; }
    int getValue() const { return value; }
    int getStep() const { return step; }
    int getSpace() const { return space; }
    int getPadding() const { return padding; }
    int getRadius() const { return radius; }
    QColor getBgColorStart() const { return bgColorStart; }
    QColor getBgColorEnd() const { return bgColorEnd; }
    QColor getBarBgColor() const { return barBgColor; }
    QColor getBarColorStart() const { return barColorStart; }
    QColor getBarColorMid() const { return barColorMid; }
    QColor getBarColorEnd() const { return barColorEnd; }

    // The rectangle of bar i (from 0), in widget coordinates, for the current size.
    QRectF barRect(int index) const;

    QSize sizeHint() const override { return QSize(100, 300); }
    QSize minimumSizeHint() const override { return QSize(10, 30); }

    // Set before the widget is first shown.
    void setHorizontal(bool horizontal);

public slots:
    void setValue(int value);
    void setStep(int step);
    void setSpace(int space);
    void setPadding(int padding);
    void setRadius(int radius);
    void setBgColorStart(const QColor &color);
    void setBgColorEnd(const QColor &color);
    void setBarBgColor(const QColor &color);
    void setBarColorStart(const QColor &color);
    void setBarColorMid(const QColor &color);
    void setBarColorEnd(const QColor &color);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool horizontal = true;
    int value = 0;
    int step = 10;
    int space = 5;
    int padding = 3;
    int radius = 5;
    QColor bgColorStart = QColor(100, 100, 100);
    QColor bgColorEnd = QColor(60, 60, 60);
    QColor barBgColor = QColor(167, 167, 167);
    QColor barColorStart = QColor(85, 255, 0);
    QColor barColorMid = QColor(249, 216, 47);
    QColor barColorEnd = QColor(249, 107, 24);
};
