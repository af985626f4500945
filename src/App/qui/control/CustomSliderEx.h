#pragma once

#include <QColor>
#include <QMap>
#include <QWidget>

class ChildQSlider;
class QVBoxLayout;

// A stepped slider with a numeric label above each stop; choosing a stop reports the stop's value.
class CustomSliderEx : public QWidget
{
    Q_OBJECT
public:
    struct ScaleItem
    {
        QColor color = Qt::black;
        int value = 0;
    };

    explicit CustomSliderEx(QWidget *parent = nullptr);

    // Only a minimum of 0 is accepted. The stops are not extended.
    void setSliderScaleRange(int minimum, int maximum);
    void initSlider();

    ChildQSlider *slider() const { return m_slider; }
    ScaleItem scale(int index) const { return m_scales.value(index); }
    // Where the label of the i-th stop starts, in this widget's coordinates; none for an empty range.
    QList<QPoint> labelPositions() const;

signals:
    void slotSetValue(int value);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void onValueChanged(int index);

    QMap<int, ScaleItem> m_scales;
    QVBoxLayout *m_layout = nullptr;
    ChildQSlider *m_slider = nullptr;
};
