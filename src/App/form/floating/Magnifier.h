#pragma once

#include <QColor>
#include <QImage>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QWidget>

// The small window that follows the mouse cursor for the presentation overlay: a lens showing
// the screen picture under the cursor enlarged (mode 1) or a coloured dot (mode 2).
class Magnifier : public QWidget
{
    Q_OBJECT
public:
    Magnifier();

    void setMode(int mode);
    void setRadius(int radius);
    // A zoom of 0, below 0 or not a number is taken as 2.0, with a WARN line. The zoom in use is
    // bounded so that the source rectangle lies within the screen and spans at least a pixel.
    void setZoom(double zoom);
    void setLensSize(int width, int height);
    // (width, height) in mode 1, a square of twice the radius in any other mode.
    void setWindowSize(int width, int height);
    void setColor(const QString &color);
    void setScreen(const QRect &screenGeometry, const QImage &image);
    void followCursor(const QPoint &globalPos);
    // Without a compositing manager the dot gets a round window mask, so that its corners do
    // not show as black.
    void setMasked(bool masked);

    int mode() const { return m_mode; }
    int radius() const { return m_radius; }
    // The zoom in use.
    double zoom() const { return m_effectiveZoom; }
    QColor color() const { return m_color; }
    QSize lensSize() const { return m_lensSize; }
    QSize sourceSize() const { return m_sourceSize; }
    QRect screenRect() const { return m_screenRect; }
    const QImage &screenImage() const { return m_screenImage; }
    const QImage &lensImage() const { return m_lensImage; }
    bool isReady() const { return m_ready; }

    // The source rectangle of the screen picture as an RGB888 image; pixels outside the picture
    // have the value (0, 0, 2).
    static QImage sourceImage(const QImage &screen, const QRect &source);

protected:
    void mouseMoveEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void updateSourceSize();
    void updateMask();

    QPoint m_lastPos;
    QRect m_screenRect;
    QImage m_screenImage;
    QSize m_lensSize{400, 300};
    QSize m_sourceSize{200, 150};
    int m_radius = 100;
    QColor m_color = Qt::red;
    double m_zoom = 2.0;
    double m_effectiveZoom = 2.0;
    int m_mode = 1;
    QImage m_lensImage;
    bool m_ready = false;
    bool m_masked = false;
};
