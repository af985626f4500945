#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QtEndian>

// Writes one meeting channel as the capture stores it: 16 kHz mono 16-bit PCM, a saw wave whose
// slope is the frequency step, so that the two channels of a meeting differ.
inline void writeMeetingChannel(const QString &path, int seconds, int frequencyStep)
{
    QFile file(path);
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    QByteArray block(16000 * 2, '\0');
    for (int s = 0; s < seconds; ++s) {
        for (int i = 0; i < 16000; ++i)
            qToLittleEndian<qint16>(qint16(((s * 16000 + i) * frequencyStep) % 30000 - 15000),
                                    block.data() + 2 * i);
        file.write(block);
    }
}
