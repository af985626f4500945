#pragma once

#include "device/ContextContainer.h"

#include <QByteArray>

// Receives the computer-sound chunks: 16 kHz mono signed 16-bit little-endian PCM, about a
// second each. The bytes are valid only during the call.
class ISpeakerCallback : public ContextContainer
{
public:
    ~ISpeakerCallback() override = default;
    virtual void onData(const QByteArray &data) = 0;
};

// The computer-sound source of a meeting. It never owns its callback; a null callback stops
// every later delivery, also of chunks already on their way.
class ISpeakerDevice
{
public:
    virtual ~ISpeakerDevice() = default;
    virtual void start() = 0;
    virtual void stop() = 0;
    virtual void setCallback(ISpeakerCallback *callback) = 0;
};
