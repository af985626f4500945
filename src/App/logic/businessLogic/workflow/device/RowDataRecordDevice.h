#pragma once

#include "logic/businessLogic/workflow/device/IRecordDevice.h"
#include "logic/businessLogic/workflow/device/MsbcDecoder.h"
#include "logic/businessLogic/workflow/device/SbcDecoder.h"

#include <QObject>

// The device's own audio stream: decodes the SBC frames (or 57-byte mSBC frames) that the
// device listener emits and delivers the PCM in blocks of 1024 bytes (SBC) or 960 bytes (mSBC).
// Each source has its own decoder states, so streams do not disturb each other.
//
// Messages need not hold whole frames (Bluetooth LE notifications carry 20 bytes): frames are
// reassembled across messages. A frame starts at its sync byte (0x9C, or 0xAD 0x00 0x00 for
// mSBC) and its length comes from its header; the start of a frame waits for its rest. Bytes
// that start no frame, and frames the decoder rejects, are skipped byte by byte until the next
// sync; each run logs what it skipped once, at its stop.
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
    // Delivers what is left of the run, including a partial block; an unfinished frame is dropped.
    void stop() override;
    void setRecordCallback(IRecordCallback *callback) override { m_callback = callback; }

    // The SBC frame length taken from the run's first frame; 0 until the decoder has been set up.
    uint16_t frameLength() const { return m_frameLength; }

public slots:
    // Device audio bytes: whole SBC or mSBC frames, or pieces of them.
    void onSbcData(QByteArray msg);

    // Bytes skipped in the current run.
    qint64 skippedBytes() const { return m_skipped; }

private:
    // Decodes one whole frame; false when the decoder rejects it.
    bool decodeSbc(const uint8_t *frame, uint16_t length);
    bool decodeMsbc(const uint8_t *frame);
    // Delivers each buffer that holds a whole block, or with partial set every non-empty one.
    void flush(bool partial);
    void deliver(const uint8_t *pcm, int &fill);

    uint16_t m_frameLength = 0;
    QByteArray m_carry; // the start of a frame whose rest has not arrived
    qint64 m_skipped = 0;
    SbcDecoder m_sbc;
    MsbcDecoderState m_msbc;
    uint8_t m_sbcPcm[2048] = {};
    int m_sbcFill = 0;
    uint8_t m_msbcPcm[1920] = {};
    int m_msbcFill = 0;
    IRecordCallback *m_callback = nullptr;
};
