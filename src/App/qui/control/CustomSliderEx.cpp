#include "qui/control/CustomSliderEx.h"

#include "qui/control/ChildQSlider.h"

#include "QsLog.h"

#include <QPainter>
#include <QVBoxLayout>

CustomSliderEx::CustomSliderEx(QWidget *parent) : QWidget(parent)
{
    m_scales[0] = {Qt::black, 800};
    m_scales[1] = {Qt::black, 1200};
    m_scales[2] = {Qt::black, 1200};
    m_scales[3] = {Qt::black, 1600};
    m_layout = new QVBoxLayout(this);
    m_layout->addStretch(2);
    initSlider();
    m_layout->addStretch(1);
}

void CustomSliderEx::initSlider()
{
    m_slider = new ChildQSlider(this);
    if (m_layout->count() > 1)
        m_layout->insertWidget(m_layout->count() - 1, m_slider);
    else
        m_layout->addWidget(m_slider);
    connect(m_slider, &QSlider::valueChanged, this, &CustomSliderEx::onValueChanged);
    m_slider->setRange(0, 3);
    m_slider->setValue(0);
    m_slider->setObjectName(QStringLiteral("CustomSlider"));
    m_slider->show();
}

void CustomSliderEx::setSliderScaleRange(int minimum, int maximum)
{
    if (minimum != 0) {
        QLOG_WARN() << "Failed to setSliderScaleRange: " << minimum << maximum;
        return;
    }
    if (maximum <= minimum)
        QLOG_WARN() << "CustomSliderEx: empty range" << minimum << maximum << "- no labels are drawn";
    m_slider->setRange(0, maximum);
}

void CustomSliderEx::onValueChanged(int index)
{
    emit slotSetValue(m_scales[index].value);
    const int count = m_scales.size();
    for (int i = 0; i < count; ++i)
        m_scales[i].color = Qt::black;
    update();
    m_scales[index].color = Qt::red;
}

QList<QPoint> CustomSliderEx::labelPositions() const
{
    QList<QPoint> positions;
    const int range = m_slider->maximum() - m_slider->minimum();
    if (range <= 0)
        return positions;
    const int y = m_slider->geometry().top() - 10;
    for (int i = 0; i < m_scales.size(); ++i)
        positions.append(QPoint((m_slider->width() - 10) / range * i, y));
    return positions;
}

void CustomSliderEx::paintEvent(QPaintEvent *event)
{
    const QList<QPoint> positions = labelPositions();
    QPainter painter(this);
    QFont font(QStringLiteral("宋体"), 15);
    font.setBold(true);
    font.setItalic(true);
    painter.setFont(font);
    int i = 0;
    for (auto it = m_scales.cbegin(); it != m_scales.cend() && i < positions.size(); ++it, ++i) {
        painter.setPen(it->color);
        painter.drawText(positions.at(i), QString::number(m_scales.value(i).value));
    }
    painter.end();
    QWidget::paintEvent(event);
}
