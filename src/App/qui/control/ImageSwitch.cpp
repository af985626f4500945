#include "qui/control/ImageSwitch.h"

#include "util/IconHelper.h"

#include <QImage>
#include <QPainter>

namespace {

QString imageSwitchOffPicture(int style)
{
    return QStringLiteral(":/resource/image/imageswitch/btncheckoff%1.png").arg(style + 1);
}

QString imageSwitchOnPicture(int style)
{
    return QStringLiteral(":/resource/image/imageswitch/btncheckon%1.png").arg(style + 1);
}

} // namespace

ImageSwitch::ImageSwitch(QWidget *parent)
    : QWidget(parent), m_imageOff(imageSwitchOffPicture(ButtonStyle_4)),
      m_imageOn(imageSwitchOnPicture(ButtonStyle_4)), m_currentImage(m_imageOff)
{
    initWidgetKitResources();
}

QSize ImageSwitch::sizeHint() const
{
    return m_buttonStyle == ButtonStyle_4 ? QSize(36, 20) : QSize(87, 28);
}

QSize ImageSwitch::minimumSizeHint() const
{
    return sizeHint();
}

void ImageSwitch::setChecked(bool isChecked)
{
    if (m_checked == isChecked)
        return;
    m_checked = isChecked;
    m_currentImage = m_checked ? m_imageOn : m_imageOff;
    update();
}

void ImageSwitch::setButtonStyle(ImageSwitch::ButtonStyle buttonStyle)
{
    if (m_buttonStyle == buttonStyle)
        return;
    m_buttonStyle = buttonStyle;
    switch (buttonStyle) {
    case ButtonStyle_1:
    case ButtonStyle_2:
        resize(87, 28);
        break;
    case ButtonStyle_3:
        resize(96, 38);
        break;
    case ButtonStyle_4:
        resize(36, 20);
        break;
    default:
        update();
        updateGeometry();
        return;
    }
    m_imageOff = imageSwitchOffPicture(buttonStyle);
    m_imageOn = imageSwitchOnPicture(buttonStyle);
    m_currentImage = m_checked ? m_imageOn : m_imageOff;
    update();
    updateGeometry();
}

void ImageSwitch::mousePressEvent(QMouseEvent *)
{
    m_currentImage = m_checked ? m_imageOff : m_imageOn;
    m_checked = !m_checked;
    emit checkedChanged(m_checked);
    update();
}

void ImageSwitch::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QImage image(m_currentImage);
    if (image.isNull())
        return;
    const QPoint centre = rect().center();
    painter.drawImage(centre.x() - image.width() / 2, centre.y() - image.height() / 2, image);
}
