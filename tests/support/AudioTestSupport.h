#pragma once

#include "logic/businessLogic/workflow/device/IRecordDevice.h"
#include "logic/businessLogic/workflow/device/speaker/ISpeakerDevice.h"

#include <QByteArray>
#include <QList>
#include <QStringList>
#include <QThread>

namespace KelvarinTest {

// An audio source's receiver that keeps a copy of every chunk.
class RecordedBlocks : public IRecordCallback
{
public:
    void onRecordData(const QByteArray &data) override
    {
        blocks.append(QByteArray(data.constData(), data.size()));
        threads.append(QThread::currentThread());
    }
    QList<int> sizes() const;
    QByteArray joined() const;
    QList<QByteArray> blocks;
    // The thread of each delivery.
    QList<QThread *> threads;
};

// A computer-sound receiver that keeps a copy of every chunk and the thread it came on.
class RecordedSpeakerChunks : public ISpeakerCallback
{
public:
    void onData(const QByteArray &data) override
    {
        chunks.append(QByteArray(data.constData(), data.size()));
        threads.append(QThread::currentThread());
    }
    QByteArray joined() const;
    qint64 totalBytes() const;
    QList<QByteArray> chunks;
    QList<QThread *> threads;
};

// sox and the SBC tools as reference peers.
bool soxAvailable();
bool sbcToolsAvailable();

bool espeakAvailable();
// The text spoken by espeak-ng, as 16 kHz mono signed 16-bit little-endian PCM (converted by sox).
QByteArray espeakSpeech(const QString &text);
// A sine tone as 16 kHz mono signed 16-bit little-endian PCM, made by sox.
QByteArray soxTone(int frequency, double seconds, double volume = 0.5);
// Writes a sine tone file with sox (e.g. a .wav) of the rate, channels and gain in dB; true on
// success.
bool soxToneFile(const QString &path, int rate, int channels, double seconds, int frequency, double gainDb);
// The frequency of a tone in 16 kHz mono 16-bit PCM, from its rising zero crossings.
double toneFrequency(const QByteArray &pcm, int sampleRate = 16000);
// The RMS level of 16-bit PCM in dB relative to full scale; a very low value for silence.
double rmsDb(const QByteArray &pcm);
// Encodes 16 kHz mono PCM with sbcenc and the arguments (e.g. "-s 8 -B 16 -b 12", or "-m").
QByteArray sbcEncode(const QByteArray &pcm, const QStringList &arguments);
// Decodes an SBC (or with msbc an mSBC) stream with sbcdec into little-endian PCM.
QByteArray sbcDecode(const QByteArray &encoded, bool msbc);
// The frames of an encoded stream, cut at the fixed frame length.
QList<QByteArray> splitFrames(const QByteArray &encoded, int frameLength);
// Runs a program to its end (30 s at most); its standard output, or empty with ok false.
QByteArray runTool(const QString &program, const QStringList &arguments, bool *ok = nullptr);

} // namespace KelvarinTest
