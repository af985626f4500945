#pragma once

#include <QByteArray>

#include <cstdint>

// What the firmware-update engine needs of the device: writes to its update command
// characteristic and a way to report progress.
class IOtaNotify
{
public:
    virtual ~IOtaNotify() = default;

    // Writes the frame and waits for the write's result; true when the device took it.
    virtual bool sendData(const QByteArray &frame) = 0;
    // The same for a raw frame; a reboot frame (first byte 9) is written and not awaited.
    virtual bool sendData(const uint8_t *frame, int length) = 0;
    // Progress in percent; -1 when the update failed.
    virtual void notifyProgress(int percent) = 0;
    // Releases every device record.
    virtual void clearCharacteristics() = 0;
};
