#include "logic/businessLogic/workflow/device/RowDataRecordDevice.h"

#include "QsLog.h"

RowDataRecordDevice::RowDataRecordDevice() = default;

RowDataRecordDevice::~RowDataRecordDevice() = default;

void RowDataRecordDevice::start()
{
    m_sbcFill = 0;
    m_msbcFill = 0;
    m_carry.clear();
    m_skipped = 0;
    // Each run is a new stream: no filter history of the previous one.
    m_frameLength = 0;
    m_msbc = MsbcDecoderState();
    QLOG_INFO() << "RowDataRecordDevice::start()";
}

void RowDataRecordDevice::stop()
{
    flush(true);
    m_skipped += m_carry.size();
    m_carry.clear();
    if (m_skipped > 0)
        QLOG_WARN() << "Device audio:" << m_skipped << "bytes outside whole frames skipped in this run";
    m_skipped = 0;
    QLOG_INFO() << "RowDataRecordDevice::stop()";
}

void RowDataRecordDevice::onSbcData(QByteArray msg)
{
    m_carry += msg;
    const auto *data = reinterpret_cast<const uint8_t *>(m_carry.constData());
    const int size = m_carry.size();
    int position = 0;
    while (position < size) {
        const uint8_t *frame = data + position;
        const int rest = size - position;
        bool decoded = false;
        if (frame[0] == kSbcSyncByte) {
            if (rest < 3)
                break; // the header is not complete yet
            const uint16_t length = sbcFrameLength(frame, size_t(rest));
            if (length > rest)
                break;
            decoded = length > 0 && decodeSbc(frame, length);
            if (decoded)
                position += length;
        } else if (frame[0] == kMsbcSyncByte) {
            const bool header = (rest < 2 || frame[1] == 0) && (rest < 3 || frame[2] == 0);
            if (header && rest < kMsbcFrameLength)
                break;
            decoded = header && decodeMsbc(frame);
            if (decoded)
                position += kMsbcFrameLength;
        }
        if (!decoded) {
            ++m_skipped;
            ++position;
        }
    }
    m_carry.remove(0, position);
    flush(false);
}

bool RowDataRecordDevice::decodeMsbc(const uint8_t *frame)
{
    if (m_msbcFill + kMsbcFramePcmBytes > static_cast<int>(sizeof m_msbcPcm))
        flush(true);
    size_t written = 0;
    if (decodeMsbcFrame(m_msbc, frame, kMsbcFrameLength, m_msbcPcm + m_msbcFill, kMsbcFramePcmBytes,
                        &written) <= 0)
        return false;
    m_msbcFill += static_cast<int>(written);
    return true;
}

bool RowDataRecordDevice::decodeSbc(const uint8_t *frame, uint16_t length)
{
    if (m_frameLength == 0)
        sbcDecoderInit(m_sbc, frame, length);
    size_t written = 0;
    if (!sbcDecodeFrame(m_sbc, frame, length, m_sbcPcm + m_sbcFill,
                        sizeof m_sbcPcm - static_cast<size_t>(m_sbcFill), &written))
        return false;
    if (m_frameLength == 0)
        m_frameLength = length;
    m_sbcFill += static_cast<int>(written);
    if (m_sbcFill >= kSbcBlockBytes)
        deliver(m_sbcPcm, m_sbcFill);
    return true;
}

void RowDataRecordDevice::flush(bool partial)
{
    if (m_sbcFill >= kSbcBlockBytes || (partial && m_sbcFill > 0))
        deliver(m_sbcPcm, m_sbcFill);
    if (m_msbcFill >= kMsbcBlockBytes || (partial && m_msbcFill > 0))
        deliver(m_msbcPcm, m_msbcFill);
}

void RowDataRecordDevice::deliver(const uint8_t *pcm, int &fill)
{
    const QByteArray block = QByteArray::fromRawData(reinterpret_cast<const char *>(pcm), fill);
    fill = 0;
    if (m_callback)
        m_callback->onRecordData(block);
}
