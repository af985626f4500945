#pragma once

#include <QByteArray>
#include <QImage>

// The image as a JPEG file (default quality), Base64-encoded. A null image, or one the
// writer cannot encode, gives the Base64 of whatever was written (empty for a null image).
QByteArray imageToBase64(const QImage &image);
