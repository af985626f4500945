#pragma once

#include <QByteArray>
#include <QMetaType>
#include <QString>

// A firmware file whose transfer completed and whose size and MD5 matched what the server
// announced. Firmware updates flash nothing else.
struct VerifiedFirmware
{
    QString path;
    qint64 size = 0;
    QByteArray md5;   // lower-case hex
    int model = 0;    // the model the file was announced for
    QString deviceKey;

    bool isValid() const { return !path.isEmpty() && size > 0 && !md5.isEmpty(); }
};

Q_DECLARE_METATYPE(VerifiedFirmware)
