#pragma once

#include "logic/businessLogic/workflow/device/IRecordDevice.h"
#include "logic/businessLogic/workflow/device/MsbcDecoder.h"
#include "logic/businessLogic/workflow/device/SbcDecoder.h"

#include <QObject>

// The device's own audio stream: decodes the SBC frames (or 57-byte mSBC frames) that the
// device listener emits and delivers the PCM in blocks of 1024 bytes (SBC) or 960 bytes (mSBC).
// Each source has its own decoder states, so streams do not disturb each other.
class RowDataRecordDevice : public QObject, public IRecordDevice
{
    Q_OBJECT
public:
    static constexpr int kSbcBlockBytes = 1024;
    static constexpr int kMsbcBlockBytes = 960;

    RowDataRecordDevice();
    ~RowDataRecordDevice() override;

    // Clears what a previous run left undelivered and starts both decoders afresh.
    void start() override;
    // Delivers what is left of the run, including a partial block.
    void stop() override;
    void setRecordCallback(IRecordCallback *callback) override { m_callback = callback; }

    // The SBC frame length taken from the run's first frame; 0 until the decoder has been set up.
    uint16_t frameLength() const { return m_frameLength; }

public slots:
    // One device message: a 57-byte mSBC frame, or one or more whole SBC frames.
    void onSbcData(QByteArray msg);

private:
    void decodeSbc(const QByteArray &msg);
    void decodeMsbc(const QByteArray &msg);
    // Delivers each buffer that holds a whole block, or with partial set every non-empty one.
    void flush(bool partial);
    void deliver(const uint8_t *pcm, int &fill);

    uint16_t m_frameLength = 0;
    SbcDecoder m_sbc;
    MsbcDecoderState m_msbc;
    uint8_t m_sbcPcm[2048] = {};
    int m_sbcFill = 0;
    uint8_t m_msbcPcm[1920] = {};
    int m_msbcFill = 0;
    IRecordCallback *m_callback = nullptr;
};
