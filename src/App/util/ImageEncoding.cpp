#include "util/ImageEncoding.h"

#include <QBuffer>

QByteArray imageToBase64(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "jpg");
    return bytes.toBase64();
}
