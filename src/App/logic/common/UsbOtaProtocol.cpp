#include "logic/common/UsbOtaProtocol.h"

#include "QsLog.h"
#include "Tool/OtaChecksum.h"

#include <QDebug>

#include <cstring>

namespace {

void otaPutLe32(uint8_t *at, uint32_t value)
{
    at[0] = static_cast<uint8_t>(value);
    at[1] = static_cast<uint8_t>(value >> 8);
    at[2] = static_cast<uint8_t>(value >> 16);
    at[3] = static_cast<uint8_t>(value >> 24);
}

uint32_t otaLe32(const QByteArray &bytes, int at)
{
    const auto *p = reinterpret_cast<const uint8_t *>(bytes.constData()) + at;
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

const char kOtaProbeAnswer[] = "\x0a\x00\x01\x02";

} // namespace

QByteArray UsbOtaProtocol::sizeProblem(qint64 size)
{
    if (size > MaxImageSize)
        return QByteArrayLiteral("firmware too big");
    if (size <= 0)
        return QByteArrayLiteral("empty firmware");
    if (size <= OtaChecksum::kCoveredFrom)
        return QByteArrayLiteral("firmware too small: nothing lies under the checksum");
    return QByteArray();
}

void UsbOtaProtocol::setImage(const QByteArray &image)
{
    m_image = image;
}

void UsbOtaProtocol::start()
{
    qDebug("[log] ota_start\r\n");
    m_state = 1;
    m_waitingTicks = 0;
    m_sectorIndex = 0;
    m_packetIndex = 0;
    m_unknownAnswers = 0;
}

bool UsbOtaProtocol::isRunning() const
{
    switch (step()) {
    case 1:
    case 3:
    case 4:
    case 5:
    case 6:
        return true;
    default:
        return false;
    }
}

UsbOtaProtocol::TickAction UsbOtaProtocol::tick()
{
    if (isWaiting()) {
        ++m_waitingTicks;
        return TickAction::None;
    }
    qDebug("[log] check cmd %d\r\n", m_state & 0xF0);
    switch (step()) {
    case 1:
        m_command = cmd_get_base_addr;
        break;
    case 3:
        m_command = cmd_get_version;
        break;
    case 4:
        m_command = cmd_erase_sector;
        break;
    case 5:
        m_command = cmd_write_data;
        break;
    case 6:
        return TickAction::Finish;
    case 2:
        qDebug("[log] ota success\r\n");
        return TickAction::None;
    default:
        return TickAction::None;
    }
    m_state |= WaitingBit;
    return TickAction::Send;
}

QByteArray UsbOtaProtocol::commandFrame(cmd_type command, int *progress)
{
    qDebug("[log] send cmd:0x%x\r\n", m_state);
    std::memset(m_frame, 0, sizeof m_frame);
    m_frame[0] = command;
    m_frame[2] = 0;
    int length = 3;
    switch (command) {
    case cmd_get_base_addr:
        m_frame[1] = 0x00;
        break;
    case cmd_get_version:
        m_frame[1] = 0x06;
        break;
    case cmd_erase_sector: {
        // The image's sectors alone are erased: what lies after it (settings, a second image) stays.
        if (uint64_t(m_sectorIndex) * SectorSize >= imageLength()) {
            QLOG_WARN() << "USB OTA: erase" << m_sectorIndex << "would fall outside the image, at"
                        << QString::number(uint64_t(m_baseAddress) + uint64_t(SectorSize) * m_sectorIndex, 16)
                        << "; the update stops";
            stop(StatusFailed);
            return QByteArray();
        }
        const uint32_t address = m_baseAddress + SectorSize * m_sectorIndex;
        m_frame[1] = 0x06;
        otaPutLe32(m_frame + 3, address);
        length = 7;
        qDebug("[log] earse_sector:0x%x addr:0x%x\r\n", m_sectorIndex, address);
        ++m_sectorIndex;
        break;
    }
    case cmd_write_data: {
        if (uint64_t(m_packetIndex) * PacketSize >= imageLength()) {
            QLOG_WARN() << "USB OTA: packet" << m_packetIndex
                        << "would fall outside the image; the update stops";
            stop(StatusFailed);
            return QByteArray();
        }
        const int64_t remaining = int64_t(imageLength()) - int64_t(PacketSize) * m_packetIndex;
        qDebug("[log] firmware_length:%d ota_send_data_index:%d\r\n", int(remaining), int(m_packetIndex));
        m_frame[1] = 0x40;
        otaPutLe32(m_frame + 3, m_baseAddress + PacketSize * m_packetIndex);
        m_frame[7] = PacketSize;
        m_frame[8] = 0;
        const int count = remaining >= PacketSize ? PacketSize : int(qMax<int64_t>(remaining, 0));
        std::memcpy(m_frame + 9, m_image.constData() + PacketSize * m_packetIndex, size_t(count));
        ++m_packetIndex;
        length = 9 + count;
        uint32_t percent = imageLength() ? uint32_t(uint64_t(m_packetIndex) * 5500 / imageLength()) : 0;
        if (percent >= 100)
            percent = 99;
        if (progress)
            *progress = int(percent);
        break;
    }
    case cmd_reset:
        return finishFrame();
    }
    const QByteArray frame(reinterpret_cast<const char *>(m_frame), length);
    qDebug("[log] send len:%d data: %s", length, hex(frame).constData());
    return frame;
}

QByteArray UsbOtaProtocol::finishFrame()
{
    qDebug("[log] send cmd:0x%x\r\n", m_state);
    qDebug("[log] rest_device\r\n");
    const uint32_t crc = checksum(imageLength());
    std::memset(m_frame, 0, sizeof m_frame);
    m_frame[0] = cmd_reset;
    m_frame[1] = 0x08;
    otaPutLe32(m_frame + 3, imageLength());
    otaPutLe32(m_frame + 7, crc);
    const QByteArray frame(reinterpret_cast<const char *>(m_frame), 11);
    qDebug("[log] send len:%d data: %s", 11, hex(frame).constData());
    return frame;
}

UsbOtaProtocol::Outcome UsbOtaProtocol::answer(const QByteArray &report)
{
    qDebug("[log] recv len:%d data: %s", int(report.size()), hex(report).constData());
    const int code = report.size() >= 8 ? uint8_t(report.at(1)) : -1;
    const uint32_t value = report.size() >= 8 ? otaLe32(report, 4) : 0;
    const int answeredStep = step();
    if (!isRunning()) {
        QLOG_WARN() << "USB OTA: an answer while no update runs, state" << m_state << ": code" << code;
        return Outcome::Failed;
    }
    if (!isWaiting()) {
        QLOG_WARN() << "USB OTA: an answer while none is awaited, in step" << answeredStep << ": code"
                    << code;
        return fail();
    }
    m_state &= uint8_t(~WaitingBit);
    const int awaited = awaitedCode(answeredStep);
    if (code != awaited) {
        const bool known = code == cmd_get_base_addr || code == cmd_get_version || code == cmd_erase_sector ||
                           code == cmd_write_data || code == cmd_reset;
        // Before the first erase nothing is lost by asking again, a bounded number of times.
        if (!known && (answeredStep == 1 || answeredStep == 3) && m_unknownAnswers < MaxUnknownAnswers) {
            ++m_unknownAnswers;
            qDebug("[log] default cmd recb\r\n");
            return Outcome::Unknown;
        }
        QLOG_WARN() << "USB OTA: step" << answeredStep << "awaits code" << awaited
                    << ", the device answered code" << code;
        return fail();
    }
    switch (code) {
    case cmd_get_base_addr:
        qDebug("[log] baseaddr:%x\r\n", value);
        if (uint64_t(value) + imageLength() > uint64_t(UINT32_MAX) + 1) {
            QLOG_WARN() << "USB OTA: the image does not fit after the base address"
                        << QString::number(value, 16);
            return fail();
        }
        m_baseAddress = value;
        setStep(3);
        return Outcome::Continue;
    case cmd_get_version:
        qDebug("[log] version:%x\r\n", value);
        m_deviceVersion = value;
        setStep(4);
        return Outcome::Continue;
    case cmd_erase_sector:
        if (uint64_t(m_sectorIndex) * SectorSize < imageLength())
            return Outcome::Continue;
        qDebug("[log] earse complete, start write\r\n");
        setStep(5);
        return Outcome::ErasingDone;
    default: // cmd_write_data
        if (uint64_t(m_packetIndex) * PacketSize < imageLength())
            return Outcome::Continue;
        qDebug("[log] write complete\r\n");
        setStep(6);
        return Outcome::WritingDone;
    }
}

int UsbOtaProtocol::awaitedCode(int step)
{
    switch (step) {
    case 1:
        return cmd_get_base_addr;
    case 3:
        return cmd_get_version;
    case 4:
        return cmd_erase_sector;
    case 5:
        return cmd_write_data;
    default:
        return -1;
    }
}

UsbOtaProtocol::Outcome UsbOtaProtocol::fail()
{
    stop(StatusFailed);
    return Outcome::Failed;
}

void UsbOtaProtocol::stop(uint8_t status)
{
    m_state = status;
}

uint32_t UsbOtaProtocol::checksum(uint32_t firmwareLength) const
{
    qDebug("[log] crc32_check len:%d\r\n", int(firmwareLength));
    const uint32_t crc = OtaChecksum::ofImage(m_image, firmwareLength);
    qDebug("[log] crc_data= %x\r\n", crc);
    return crc;
}

QByteArray UsbOtaProtocol::outputReport(const QByteArray &frame)
{
    QByteArray report(OutputReportSize, '\0');
    std::memcpy(report.data() + 1, frame.constData(), size_t(qMin<int>(frame.size(), ReportSize)));
    return report;
}

QByteArray UsbOtaProtocol::probeReport()
{
    return QByteArray::fromHex("000a000102");
}

bool UsbOtaProtocol::isProbeAnswer(const QByteArray &report)
{
    return report.startsWith(QByteArray::fromRawData(kOtaProbeAnswer, 4));
}

QByteArray UsbOtaProtocol::hex(const QByteArray &bytes)
{
    return bytes.toHex(' ');
}
