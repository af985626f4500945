#pragma once

#include <QMetaType>

// The format of the computer-sound stream: interleaved 32-bit float frames.
struct WaveFormat
{
    int channels = 0;
    int sampleRate = 0; // Hz
};

Q_DECLARE_METATYPE(WaveFormat)
