#pragma once

#include "device/ContextContainer.h"

#include <QByteArray>

// Receives the chunks of an audio source: 16-bit signed little-endian mono PCM. The data is
// valid only during the call; the receiver does its work synchronously in it.
class IRecordCallback : public ContextContainer
{
public:
    ~IRecordCallback() override = default;
    virtual void onRecordData(const QByteArray &data) = 0;
};

// An audio source of a voice function. A source calls its callback only while one is set and
// never owns it; a null callback detaches the receiver.
class IRecordDevice
{
public:
    virtual ~IRecordDevice() = default;
    virtual void start() = 0;
    virtual void stop() = 0;
    virtual void setRecordCallback(IRecordCallback *callback) = 0;
};
