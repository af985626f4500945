#include "form/floating/Magnifier.h"

#include "QsLog.h"

#include <QMouseEvent>
#include <QPainter>
#include <QRegion>

#include <algorithm>
#include <cmath>

Magnifier::Magnifier()
    : QWidget(nullptr, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                           Qt::WindowTransparentForInput),
      m_lensImage(400, 300, QImage::Format_RGB888)
{
    setObjectName(QStringLiteral("Widget"));
    setFixedSize(400, 300);
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setStyleSheet(QStringLiteral("#Widget{background-color: rgba(0, 0, 0, 255);}"));
}

void Magnifier::setMode(int mode)
{
    m_mode = mode;
    updateMask();
}

void Magnifier::setRadius(int radius)
{
    m_radius = radius;
}

void Magnifier::setZoom(double zoom)
{
    if (!std::isfinite(zoom) || zoom <= 0) {
        QLOG_WARN() << "Magnifier zoom" << zoom << "is not a positive number; 2.0 is used";
        zoom = 2.0;
    }
    m_zoom = zoom;
    updateSourceSize();
}

void Magnifier::setLensSize(int width, int height)
{
    m_lensSize = QSize(width, height);
    updateSourceSize();
}

void Magnifier::updateSourceSize()
{
    const int width = std::max(m_lensSize.width(), 0);
    const int height = std::max(m_lensSize.height(), 0);
    m_effectiveZoom = m_zoom;
    if (width > 0 && height > 0) {
        // The source keeps the lens's aspect, spans at least one pixel and at most the screen
        // (the lens itself until the screen is known).
        const QSize bound = m_screenRect.isEmpty() ? QSize(width, height) : m_screenRect.size();
        const double least = std::max(double(width) / std::max(bound.width(), 1),
                                      double(height) / std::max(bound.height(), 1));
        const double most = std::max(least, double(std::min(width, height)));
        m_effectiveZoom = std::clamp(m_zoom, least, most);
    }
    m_sourceSize =
        QSize(static_cast<int>(width / m_effectiveZoom), static_cast<int>(height / m_effectiveZoom));
}

void Magnifier::setWindowSize(int width, int height)
{
    if (m_mode == 1)
        setFixedSize(width, height);
    else
        setFixedSize(2 * m_radius, 2 * m_radius);
    updateMask();
}

void Magnifier::setColor(const QString &color)
{
    m_color = QColor(color);
}

void Magnifier::setScreen(const QRect &screenGeometry, const QImage &image)
{
    m_screenRect = screenGeometry;
    updateSourceSize();
    // One conversion per picture, so that the lens reads 32-bit pixels at every movement.
    const QImage::Format format = image.format();
    if (image.isNull() || format == QImage::Format_RGB32 || format == QImage::Format_ARGB32 ||
        format == QImage::Format_ARGB32_Premultiplied)
        m_screenImage = image;
    else
        m_screenImage = image.convertToFormat(QImage::Format_RGB32);
}

void Magnifier::setMasked(bool masked)
{
    m_masked = masked;
    updateMask();
}

void Magnifier::updateMask()
{
    if (m_masked && m_mode == 2 && m_radius > 0)
        setMask(QRegion(0, 0, 2 * m_radius, 2 * m_radius, QRegion::Ellipse));
    else
        clearMask();
}

QImage Magnifier::sourceImage(const QImage &screen, const QRect &source)
{
    QImage image(source.size(), QImage::Format_RGB888);
    if (image.isNull())
        return image;
    const bool direct = screen.format() == QImage::Format_RGB32 || screen.format() == QImage::Format_ARGB32 ||
                        screen.format() == QImage::Format_ARGB32_Premultiplied;
    const int width = source.width();
    for (int y = 0; y < source.height(); ++y) {
        uchar *out = image.scanLine(y);
        const int sy = source.top() + y;
        const bool rowInside = sy >= 0 && sy < screen.height();
        const QRgb *in =
            rowInside && direct ? reinterpret_cast<const QRgb *>(screen.constScanLine(sy)) : nullptr;
        for (int x = 0; x < width; ++x) {
            const int sx = source.left() + x;
            uchar *pixel = out + 3 * x;
            if (rowInside && sx >= 0 && sx < screen.width()) {
                const QRgb rgb = in ? in[sx] : screen.pixel(sx, sy);
                pixel[0] = static_cast<uchar>(qRed(rgb));
                pixel[1] = static_cast<uchar>(qGreen(rgb));
                pixel[2] = static_cast<uchar>(qBlue(rgb));
            } else {
                pixel[0] = 0;
                pixel[1] = 0;
                pixel[2] = 2;
            }
        }
    }
    return image;
}

void Magnifier::followCursor(const QPoint &globalPos)
{
    if (globalPos == m_lastPos)
        return;
    m_lastPos = globalPos;
    if (m_mode == 2) {
        move(globalPos - QPoint(m_radius, m_radius));
    } else if (m_mode == 1) {
        m_ready = false;
        const QPoint relative = globalPos - m_screenRect.topLeft();
        const QPoint topLeft = relative - QPoint(m_sourceSize.width() / 2, m_sourceSize.height() / 2);
        const QImage source = sourceImage(m_screenImage, QRect(topLeft, m_sourceSize));
        // The zoom is compared exactly: 1.0 shows the source as it is.
        m_lensImage = m_effectiveZoom != 1.0
                          ? source.scaledToWidth(m_lensSize.width(), Qt::SmoothTransformation)
                          : source;
        m_ready = true;
        move(globalPos - QPoint(m_lensSize.width() / 2, m_lensSize.height() / 2));
    } else {
        move(globalPos);
    }
    update();
    if (isHidden())
        show();
    raise();
}

void Magnifier::mouseMoveEvent(QMouseEvent *event)
{
    event->ignore();
}

void Magnifier::paintEvent(QPaintEvent *event)
{
    Q_UNUSED(event)
    QPainter painter(this);
    if (m_mode == 2) {
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_color);
        painter.drawEllipse(QRect(0, 0, 2 * m_radius, 2 * m_radius));
    } else if (m_mode == 1 && m_ready) {
        painter.drawImage(1, 1, m_lensImage);
        painter.setPen(QColor(33, 33, 33));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(0, 0, m_lensSize.width() - 2, m_lensSize.height() - 2);
    }
}
