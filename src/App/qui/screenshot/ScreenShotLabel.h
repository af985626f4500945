#pragma once

#include <QImage>
#include <QLabel>

// The preview laid over the selection: shows the cropped picture and keeps the mouse events
// that reach it from the selection screen.
class ScreenShotLabel : public QLabel
{
    Q_OBJECT
public:
    explicit ScreenShotLabel(QWidget *parent = nullptr);
    ~ScreenShotLabel() override;

    void setImage(const QImage &image);
    QImage image() const { return m_image; }
    // The label rendered at its own size.
    QImage grabImage();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QImage m_image;
};
