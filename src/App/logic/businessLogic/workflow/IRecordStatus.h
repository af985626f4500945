#pragma once

// Receives the loudness of each captured chunk.
class IRecordStatus
{
public:
    virtual ~IRecordStatus() = default;
    // The level of the chunk just captured, in dB.
    virtual void recordingVolume(int level) = 0;
};
