#pragma once

#include <QSlider>

// A horizontal slider that jumps to the stop under a mouse click instead of starting a drag.
class ChildQSlider : public QSlider
{
    Q_OBJECT
public:
    explicit ChildQSlider(QWidget *parent = nullptr);

protected:
    void mousePressEvent(QMouseEvent *event) override;
};
