#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>

// The 44-byte RIFF/WAVE header of a PCM WAV file. The caller fills the descriptive fields;
// MediaHelper::pcmToWav fills the sizes, the byte rate and the block align.
struct WavHeader
{
    static constexpr int kSize = 44;

    char chunkId[4] = {'R', 'I', 'F', 'F'};
    uint32_t chunkSize = 0;
    char format[4] = {'W', 'A', 'V', 'E'};
    char fmtChunkId[4] = {'f', 'm', 't', ' '};
    uint32_t fmtChunkSize = 16;
    uint16_t audioFormat = 1;
    uint16_t numChannels = 1;
    uint32_t sampleRate = 16000;
    uint32_t byteRate = 0;
    uint16_t blockAlign = 0;
    uint16_t bitsPerSample = 16;
    char dataChunkId[4] = {'d', 'a', 't', 'a'};
    uint32_t dataChunkSize = 0;

    // The 44 bytes in file order, numbers little-endian.
    QByteArray toBytes() const;
    // Reads a canonical PCM header from the start of bytes; false (with the reason in error)
    // when the bytes are short or are not a PCM WAV header.
    static bool fromBytes(const QByteArray &bytes, WavHeader &header, QString *error = nullptr);
};

// Media helpers of the work-flow and the recordings.
class MediaHelper
{
public:
    // 20·log10 of the mean absolute value of the 16-bit samples, truncated; 0 when the mean
    // is not above 0 (silence, or fewer than two bytes).
    static int pcmLevelDb(const char *data, int byteCount);

    // Writes the PCM file as a WAV file with the header, whose sizes, byte rate and block align
    // it completes. The WAV file is replaced only when it has been written completely. False for
    // an unreadable or empty PCM file, one too large for a WAV file, or a failed write.
    static bool pcmToWav(WavHeader &header, const QString &pcmPath, const QString &wavPath);
};
