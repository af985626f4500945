#pragma once

#include <QByteArray>

// Receives the loudness of each captured chunk.
class IRecordStatus
{
public:
    virtual ~IRecordStatus() = default;
    // The level of the chunk just captured, in dB.
    virtual void recordingVolume(int level) = 0;
    // The chunk itself (16-bit PCM), for receivers that keep the audio; on the capture thread.
    virtual void recordingData(const QByteArray &pcm) { Q_UNUSED(pcm) }
};
