#pragma once

#include <QByteArray>

#include <cstdint>

// Command codes of the USB-HID firmware update.
enum cmd_type : uint8_t
{
    cmd_get_base_addr = 1,
    cmd_get_version = 2,
    cmd_erase_sector = 3,
    cmd_write_data = 5,
    cmd_reset = 9,
};

// The USB-HID firmware update protocol: the step machine, the command frames and the
// handling of the device's answers. The update engine and the tester dialog each drive one
// (a timer calls tick, the transport's reports go to answer); it does no I/O itself.
//
// The state's low nibble is the step: 1 base address, 3 version, 4 erase, 5 write, 6 finish,
// 2 stopped with success, any other value a failure status; the waiting bit marks a frame whose
// answer has not arrived yet. Each frame awaits exactly its answer (base address 1, version 2,
// erase 3, write 5); any other answer, or one while none is awaited, stops the update as failed.
// The finish frame awaits nothing: the update ends once it is written.
class UsbOtaProtocol
{
public:
    static constexpr int ReportSize = 64;       // an input report, and the longest frame
    static constexpr int OutputReportSize = 65; // report id 0, then the frame
    static constexpr int SectorSize = 4096;
    static constexpr int PacketSize = 55;
    static constexpr int MaxImageSize = 983040; // 960 KB
    static constexpr uint8_t WaitingBit = 0x10;
    static constexpr uint8_t StatusSuccess = 2;
    static constexpr uint8_t StatusFailed = 8;
    // Unknown answers before the first erase that ask again; the next one fails.
    static constexpr int MaxUnknownAnswers = 3;

    // What the driver does on a tick.
    enum class TickAction
    {
        None,   // waiting for an answer, idle, or a step without a frame
        Send,   // ota_send_cmd(command())
        Finish, // write finishFrame(), then stop with success
    };

    // What an answer did.
    enum class Outcome
    {
        Continue,    // the next tick goes on
        ErasingDone, // the last sector is erased; writing begins
        WritingDone, // the last packet is written; the next tick finishes
        Unknown,     // an unknown code before erasing: the step acts again
        Failed,      // out of order or unusable: the update has stopped as failed
    };

    // Empty when an image of the size can be flashed, else the reason.
    static QByteArray sizeProblem(qint64 size);

    void setImage(const QByteArray &image);
    const QByteArray &image() const { return m_image; }

    // Step 1, indexes 0.
    void start();
    TickAction tick();
    // The command a tick asked to send.
    cmd_type command() const { return m_command; }
    // Builds the frame of the command and moves its index on. For a write, progress gets the
    // packets handed over in percent, at most 99. An erase or write outside the image is never
    // built: the update stops as failed and the frame is empty.
    QByteArray commandFrame(cmd_type command, int *progress = nullptr);
    // The finish frame: image length and checksum.
    QByteArray finishFrame();
    Outcome answer(const QByteArray &report);
    // Writes the status into the state.
    void stop(uint8_t status);

    // The checksum of the image up to the length.
    uint32_t checksum(uint32_t firmwareLength) const;

    // The 65-byte output report of a frame: report id 0, the frame, zeros.
    static QByteArray outputReport(const QByteArray &frame);
    // The probe frame as written (report id first) and the beginning of a ready device's answer.
    static QByteArray probeReport();
    static bool isProbeAnswer(const QByteArray &report);
    // Hexadecimal bytes separated by blanks, for the traces.
    static QByteArray hex(const QByteArray &bytes);

    uint8_t state() const { return m_state; }
    int step() const { return m_state & 0x0F; }
    bool isWaiting() const { return (m_state & WaitingBit) != 0; }
    // An update has started and has not stopped.
    bool isRunning() const;
    uint16_t waitingTicks() const { return m_waitingTicks; }
    uint32_t sectorIndex() const { return m_sectorIndex; }
    uint32_t packetIndex() const { return m_packetIndex; }
    uint32_t baseAddress() const { return m_baseAddress; }
    uint32_t deviceVersion() const { return m_deviceVersion; }
    uint32_t imageLength() const { return static_cast<uint32_t>(m_image.size()); }

private:
    void setStep(int step) { m_state = static_cast<uint8_t>(step); }
    // The code that answers the step's frame, -1 when the step sends none.
    static int awaitedCode(int step);
    Outcome fail();

    QByteArray m_image;
    uint8_t m_state = 0;
    uint16_t m_waitingTicks = 0;
    uint32_t m_sectorIndex = 0;
    uint32_t m_packetIndex = 0;
    uint32_t m_baseAddress = 0;
    uint32_t m_deviceVersion = 0;
    int m_unknownAnswers = 0;
    cmd_type m_command = cmd_get_base_addr;
    uint8_t m_frame[ReportSize] = {};
};
