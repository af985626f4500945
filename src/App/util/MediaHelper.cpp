#include "util/MediaHelper.h"

#include "QsLog.h"
#include "qui/Toast.h"

#include <QCoreApplication>
#include <QFile>
#include <QSaveFile>
#include <QtEndian>

#include <cmath>
#include <cstring>
#include <exception>
#include <limits>

namespace {

void putBytes(QByteArray &out, const char (&text)[4])
{
    out.append(text, 4);
}

template <typename T> void putNumber(QByteArray &out, T value)
{
    char bytes[sizeof(T)];
    qToLittleEndian(value, bytes);
    out.append(bytes, sizeof(T));
}

template <typename T> T numberAt(const QByteArray &bytes, int offset)
{
    return qFromLittleEndian<T>(bytes.constData() + offset);
}

} // namespace

QByteArray WavHeader::toBytes() const
{
    QByteArray out;
    out.reserve(kSize);
    putBytes(out, chunkId);
    putNumber(out, chunkSize);
    putBytes(out, format);
    putBytes(out, fmtChunkId);
    putNumber(out, fmtChunkSize);
    putNumber(out, audioFormat);
    putNumber(out, numChannels);
    putNumber(out, sampleRate);
    putNumber(out, byteRate);
    putNumber(out, blockAlign);
    putNumber(out, bitsPerSample);
    putBytes(out, dataChunkId);
    putNumber(out, dataChunkSize);
    return out;
}

bool WavHeader::fromBytes(const QByteArray &bytes, WavHeader &header, QString *error)
{
    auto fail = [error](const char *reason) {
        if (error)
            *error = QString::fromLatin1(reason);
        return false;
    };
    if (bytes.size() < kSize)
        return fail("shorter than a WAV header");
    WavHeader read;
    std::memcpy(read.chunkId, bytes.constData(), 4);
    read.chunkSize = numberAt<uint32_t>(bytes, 4);
    std::memcpy(read.format, bytes.constData() + 8, 4);
    std::memcpy(read.fmtChunkId, bytes.constData() + 12, 4);
    read.fmtChunkSize = numberAt<uint32_t>(bytes, 16);
    read.audioFormat = numberAt<uint16_t>(bytes, 20);
    read.numChannels = numberAt<uint16_t>(bytes, 22);
    read.sampleRate = numberAt<uint32_t>(bytes, 24);
    read.byteRate = numberAt<uint32_t>(bytes, 28);
    read.blockAlign = numberAt<uint16_t>(bytes, 32);
    read.bitsPerSample = numberAt<uint16_t>(bytes, 34);
    std::memcpy(read.dataChunkId, bytes.constData() + 36, 4);
    read.dataChunkSize = numberAt<uint32_t>(bytes, 40);

    if (std::memcmp(read.chunkId, "RIFF", 4) != 0 || std::memcmp(read.format, "WAVE", 4) != 0)
        return fail("not a RIFF/WAVE file");
    if (std::memcmp(read.fmtChunkId, "fmt ", 4) != 0 || read.fmtChunkSize != 16)
        return fail("no 16-byte format chunk");
    if (read.audioFormat != 1)
        return fail("not PCM");
    if (read.numChannels == 0 || read.sampleRate == 0 || read.bitsPerSample == 0 ||
        read.bitsPerSample % 8 != 0)
        return fail("bad sample layout");
    if (read.blockAlign != read.numChannels * (read.bitsPerSample / 8) ||
        read.byteRate != uint64_t{read.blockAlign} * read.sampleRate)
        return fail("block align or byte rate does not fit the sample layout");
    if (std::memcmp(read.dataChunkId, "data", 4) != 0)
        return fail("no data chunk after the format chunk");
    if (uint64_t{read.dataChunkSize} + 36 != read.chunkSize)
        return fail("chunk sizes disagree");
    header = read;
    return true;
}

int MediaHelper::pcmLevelDb(const char *data, int byteCount)
{
    const int samples = byteCount > 0 && data ? byteCount / 2 : 0;
    if (samples == 0)
        return 0;
    uint64_t sum = 0;
    for (int i = 0; i < samples; ++i) {
        const int16_t sample = qFromLittleEndian<qint16>(data + 2 * i);
        sum += static_cast<uint64_t>(sample < 0 ? -static_cast<int>(sample) : sample);
    }
    const double mean = static_cast<double>(sum) / samples;
    if (mean <= 0)
        return 0;
    return static_cast<int>(20.0 * std::log10(mean));
}

bool MediaHelper::pcmToWav(WavHeader &header, const QString &pcmPath, const QString &wavPath)
{
    header.blockAlign = static_cast<uint16_t>((header.bitsPerSample * header.numChannels) >> 3);
    header.byteRate = static_cast<uint32_t>(header.blockAlign) * header.sampleRate;

    bool result = false;
    QFile pcm(pcmPath);
    QSaveFile wav(wavPath);
    try {
        if (!pcm.open(QIODevice::ReadOnly)) {
            QLOG_TRACE() << "文件打开失败" << qUtf8Printable(pcmPath);
            return false;
        }
        const qint64 size = pcm.size();
        if (size <= 0)
            return false;
        if (size > static_cast<qint64>(std::numeric_limits<uint32_t>::max()) - 36) {
            QLOG_ERROR() << "PCM file too large for a WAV file:" << size << qUtf8Printable(pcmPath);
            return false;
        }
        header.dataChunkSize = static_cast<uint32_t>(size);
        header.chunkSize = header.dataChunkSize + 36;

        if (!wav.open(QIODevice::WriteOnly)) {
            QLOG_TRACE() << "文件打开失败" << qUtf8Printable(wavPath);
            return false;
        }
        const QByteArray head = header.toBytes();
        bool written = wav.write(head) == head.size();
        char buffer[1024];
        qint64 copied = 0;
        while (written) {
            const qint64 read = pcm.read(buffer, sizeof buffer);
            if (read < 0) {
                QLOG_ERROR() << "读取PCM文件失败" << qUtf8Printable(pcmPath);
                written = false;
                break;
            }
            if (read == 0)
                break;
            written = wav.write(buffer, read) == read;
            copied += read;
        }
        if (written && copied != size) {
            QLOG_ERROR() << "PCM file changed while it was copied:" << copied << "of" << size;
            written = false;
        }
        // commit() does not report a failure of the buffered last write: flush first.
        if (!written || !wav.flush() || !wav.commit()) {
            QLOG_ERROR() << "写入Wav文件失败" << qUtf8Printable(wavPath) << qUtf8Printable(wav.errorString());
            wav.cancelWriting();
            Toast::showTip(2,
                           QCoreApplication::translate(
                               "TUI", "创建或写入文件失败, 请修改文件权限或者将程序安装到非系统盘!"),
                           2000);
            return false;
        }
        result = true;
    } catch (const std::exception &e) {
        QLOG_ERROR() << "转成Wav出错: " << e.what() << ": pcm file - " << qUtf8Printable(pcmPath)
                     << "; wave file - " << qUtf8Printable(wavPath);
        result = false;
    }
    return result;
}
