// The USB-HID firmware update's handling of device answers: the first byte picks the image
// length, the rest are the device's reports (length byte, then the report), each answering the
// frame the step machine sent last; also the probe's check of the first report.
//
// Traps on an erase outside the image or after the first write, a tick that neither sends nor
// finishes after an answer that did not fail, progress 100 before the finish, and a finish
// before every packet was answered.
#include "FuzzSupport.h"
#include "logic/common/UsbOtaProtocol.h"

#include <QtEndian>

#include <cstring>

namespace {

void quiet(QtMsgType, const QMessageLogContext &, const QString &) {}

uint32_t le32(const QByteArray &frame, int at)
{
    uint32_t value = 0;
    std::memcpy(&value, frame.constData() + at, sizeof value);
    return qFromLittleEndian(value);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    KelvarinFuzz::start(argc, argv);
    qInstallMessageHandler(quiet);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const QByteArray input = KelvarinFuzz::bytes(data, size);
    QByteArray image(257 + 97 * static_cast<unsigned char>(input.at(0)), '\x5a');
    const uint64_t packets =
        (uint64_t(image.size()) + UsbOtaProtocol::PacketSize - 1) / UsbOtaProtocol::PacketSize;
    UsbOtaProtocol protocol;
    protocol.setImage(image);
    protocol.start();
    const QList<QByteArray> answers = KelvarinFuzz::reports(input.mid(1));
    if (!answers.isEmpty())
        UsbOtaProtocol::isProbeAnswer(answers.first());
    bool writing = false;
    uint64_t writesAnswered = 0;
    for (const QByteArray &answer : answers) {
        cmd_type sent = cmd_reset;
        switch (protocol.tick()) {
        case UsbOtaProtocol::TickAction::Send: {
            sent = protocol.command();
            int progress = -1;
            const QByteArray frame = protocol.commandFrame(sent, &progress);
            if (frame.isEmpty())
                return 0; // refused: the update has stopped as failed
            if (sent == cmd_erase_sector) {
                const uint64_t address = le32(frame, 3);
                if (writing || address < protocol.baseAddress() ||
                    address >= uint64_t(protocol.baseAddress()) + protocol.imageLength())
                    __builtin_trap();
            }
            if (sent == cmd_write_data) {
                writing = true;
                if (progress >= 100)
                    __builtin_trap();
            }
            break;
        }
        case UsbOtaProtocol::TickAction::Finish:
            if (writesAnswered < packets)
                __builtin_trap();
            protocol.finishFrame();
            return 0;
        case UsbOtaProtocol::TickAction::None:
            // Every answer before this one went on: the next frame was due.
            __builtin_trap();
        }
        if (protocol.answer(answer) == UsbOtaProtocol::Outcome::Failed)
            return 0;
        if (sent == cmd_write_data)
            ++writesAnswered;
    }
    return 0;
}
