#include "logic/businessLogic/workflow/device/RowDataRecordDevice.h"

#include "QsLog.h"

RowDataRecordDevice::RowDataRecordDevice() = default;

RowDataRecordDevice::~RowDataRecordDevice() = default;

void RowDataRecordDevice::start()
{
    m_sbcFill = 0;
    m_msbcFill = 0;
    // Each run is a new stream: no filter history of the previous one.
    m_frameLength = 0;
    m_msbc = MsbcDecoderState();
    QLOG_INFO() << "RowDataRecordDevice::start()";
}

void RowDataRecordDevice::stop()
{
    flush(true);
    QLOG_INFO() << "RowDataRecordDevice::stop()";
}

void RowDataRecordDevice::onSbcData(QByteArray msg)
{
    if (msg.size() == kMsbcFrameLength)
        decodeMsbc(msg);
    else
        decodeSbc(msg);
    flush(false);
}

void RowDataRecordDevice::decodeMsbc(const QByteArray &msg)
{
    if (m_msbcFill + kMsbcFramePcmBytes > static_cast<int>(sizeof m_msbcPcm))
        flush(true);
    size_t written = 0;
    const int result = decodeMsbcFrame(m_msbc, reinterpret_cast<const uint8_t *>(msg.constData()),
                                       static_cast<size_t>(msg.size()), m_msbcPcm + m_msbcFill,
                                       kMsbcFramePcmBytes, &written);
    if (result <= 0) {
        QLOG_WARN() << "mSBC frame rejected:" << result;
        return;
    }
    m_msbcFill += static_cast<int>(written);
}

void RowDataRecordDevice::decodeSbc(const QByteArray &msg)
{
    const auto *data = reinterpret_cast<const uint8_t *>(msg.constData());
    const size_t size = static_cast<size_t>(msg.size());
    size_t position = 0;
    while (position < size) {
        const size_t rest = size - position;
        const uint16_t length = sbcFrameLength(data + position, rest);
        if (length == 0) {
            QLOG_WARN() << "SBC data without a frame header dropped:" << rest << "bytes";
            return;
        }
        if (length > rest) {
            QLOG_WARN() << "Incomplete SBC frame dropped:" << rest << "of" << length << "bytes";
            return;
        }
        if (m_frameLength == 0)
            m_frameLength = sbcDecoderInit(m_sbc, data + position, rest);
        size_t written = 0;
        if (sbcDecodeFrame(m_sbc, data + position, length, m_sbcPcm + m_sbcFill,
                           sizeof m_sbcPcm - static_cast<size_t>(m_sbcFill), &written))
            m_sbcFill += static_cast<int>(written);
        else
            QLOG_WARN() << "SBC frame rejected by the decoder";
        position += length;
        if (m_sbcFill >= kSbcBlockBytes)
            deliver(m_sbcPcm, m_sbcFill);
    }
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
