#include "AudioTestSupport.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtEndian>

#include <cmath>
#include <utility>

namespace KelvarinTest {

QByteArray RecordedSpeakerChunks::joined() const
{
    QByteArray all;
    for (const QByteArray &chunk : chunks)
        all += chunk;
    return all;
}

qint64 RecordedSpeakerChunks::totalBytes() const
{
    qint64 total = 0;
    for (const QByteArray &chunk : chunks)
        total += chunk.size();
    return total;
}

QList<int> RecordedBlocks::sizes() const
{
    QList<int> result;
    for (const QByteArray &block : blocks)
        result.append(block.size());
    return result;
}

QByteArray RecordedBlocks::joined() const
{
    QByteArray all;
    for (const QByteArray &block : blocks)
        all += block;
    return all;
}

bool soxAvailable()
{
    return !QStandardPaths::findExecutable(QStringLiteral("sox")).isEmpty();
}

bool sbcToolsAvailable()
{
    return !QStandardPaths::findExecutable(QStringLiteral("sbcenc")).isEmpty() &&
           !QStandardPaths::findExecutable(QStringLiteral("sbcdec")).isEmpty() && soxAvailable();
}

QByteArray runTool(const QString &program, const QStringList &arguments, bool *ok)
{
    QProcess process;
    process.start(program, arguments);
    const bool finished = process.waitForStarted(5000) && process.waitForFinished(30000);
    if (!finished)
        process.kill();
    const bool good = finished && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    if (ok)
        *ok = good;
    if (!good)
        qWarning("%s failed: %s", qPrintable(program), process.readAllStandardError().constData());
    return good ? process.readAllStandardOutput() : QByteArray();
}

static const QStringList rawFormat = {QStringLiteral("-t"), QStringLiteral("raw"),
                                      QStringLiteral("-r"), QStringLiteral("16000"),
                                      QStringLiteral("-c"), QStringLiteral("1"),
                                      QStringLiteral("-b"), QStringLiteral("16"),
                                      QStringLiteral("-e"), QStringLiteral("signed-integer"),
                                      QStringLiteral("-L")};

QByteArray soxTone(int frequency, double seconds, double volume)
{
    QStringList arguments{QStringLiteral("-n")};
    arguments << rawFormat << QStringLiteral("-") << QStringLiteral("synth") << QString::number(seconds)
              << QStringLiteral("sine") << QString::number(frequency) << QStringLiteral("vol")
              << QString::number(volume);
    return runTool(QStringLiteral("sox"), arguments);
}

bool espeakAvailable()
{
    return !QStandardPaths::findExecutable(QStringLiteral("espeak-ng")).isEmpty() && soxAvailable();
}

QByteArray espeakSpeech(const QString &text)
{
    QTemporaryDir dir;
    const QString wav = dir.filePath(QStringLiteral("speech.wav"));
    bool ok = false;
    runTool(QStringLiteral("espeak-ng"), {QStringLiteral("-w"), wav, text}, &ok);
    if (!ok)
        return QByteArray();
    return runTool(QStringLiteral("sox"), QStringList{wav} << rawFormat << QStringLiteral("-"));
}

QByteArray sbcEncode(const QByteArray &pcm, const QStringList &arguments)
{
    QTemporaryDir dir;
    const QString raw = dir.filePath(QStringLiteral("in.raw"));
    const QString au = dir.filePath(QStringLiteral("in.au"));
    QFile file(raw);
    if (!file.open(QIODevice::WriteOnly) || file.write(pcm) != pcm.size())
        return QByteArray();
    file.close();
    bool ok = false;
    runTool(QStringLiteral("sox"), QStringList(rawFormat) << raw << au, &ok);
    if (!ok)
        return QByteArray();
    return runTool(QStringLiteral("sbcenc"), QStringList(arguments) << au);
}

QByteArray sbcDecode(const QByteArray &encoded, bool msbc)
{
    QTemporaryDir dir;
    const QString in = dir.filePath(QStringLiteral("in.sbc"));
    const QString au = dir.filePath(QStringLiteral("out.au"));
    QFile file(in);
    if (!file.open(QIODevice::WriteOnly) || file.write(encoded) != encoded.size())
        return QByteArray();
    file.close();
    QStringList arguments;
    if (msbc)
        arguments << QStringLiteral("-m");
    arguments << QStringLiteral("-f") << au << in;
    bool ok = false;
    runTool(QStringLiteral("sbcdec"), arguments, &ok);
    QFile out(au);
    if (!ok || !out.open(QIODevice::ReadOnly))
        return QByteArray();
    // An AU file: big-endian header with the data offset at byte 4, big-endian samples.
    const QByteArray bytes = out.readAll();
    if (bytes.size() < 24 || !bytes.startsWith(".snd"))
        return QByteArray();
    const quint32 offset = qFromBigEndian<quint32>(bytes.constData() + 4);
    QByteArray pcm = bytes.mid(static_cast<int>(offset));
    char *data = pcm.data();
    for (int i = 0; i + 1 < pcm.size(); i += 2)
        std::swap(data[i], data[i + 1]);
    return pcm;
}

QList<QByteArray> splitFrames(const QByteArray &encoded, int frameLength)
{
    QList<QByteArray> frames;
    for (int at = 0; at + frameLength <= encoded.size(); at += frameLength)
        frames.append(encoded.mid(at, frameLength));
    return frames;
}

} // namespace KelvarinTest

namespace KelvarinTest {

bool soxToneFile(const QString &path, int rate, int channels, double seconds, int frequency, double gainDb)
{
    bool ok = false;
    runTool(QStringLiteral("sox"),
            {QStringLiteral("-n"), QStringLiteral("-r"), QString::number(rate), QStringLiteral("-c"),
             QString::number(channels), path, QStringLiteral("synth"), QString::number(seconds),
             QStringLiteral("sine"), QString::number(frequency), QStringLiteral("gain"),
             QString::number(gainDb)},
            &ok);
    return ok;
}

double toneFrequency(const QByteArray &pcm, int sampleRate)
{
    const int count = pcm.size() / 2;
    int first = -1;
    int last = -1;
    int crossings = 0;
    qint16 previous = 0;
    for (int i = 0; i < count; ++i) {
        const qint16 sample = qFromLittleEndian<qint16>(pcm.constData() + 2 * i);
        if (i > 0 && previous < 0 && sample >= 0) {
            if (first < 0)
                first = i;
            else
                ++crossings;
            last = i;
        }
        previous = sample;
    }
    if (crossings == 0)
        return 0.0;
    return double(crossings) * sampleRate / double(last - first);
}

double rmsDb(const QByteArray &pcm)
{
    const int count = pcm.size() / 2;
    if (count == 0)
        return -200.0;
    double sum = 0.0;
    for (int i = 0; i < count; ++i) {
        const double sample = qFromLittleEndian<qint16>(pcm.constData() + 2 * i) / 32768.0;
        sum += sample * sample;
    }
    const double rms = std::sqrt(sum / count);
    return rms > 0.0 ? 20.0 * std::log10(rms) : -200.0;
}

} // namespace KelvarinTest
