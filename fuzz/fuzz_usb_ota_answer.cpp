// The USB-HID firmware update's handling of device answers: the first byte picks the image
// length, the rest are the device's reports (length byte, then the report), each answering the
// frame the step machine sent last; also the probe's check of the first report.
#include "FuzzSupport.h"
#include "logic/common/UsbOtaProtocol.h"

namespace {

void quiet(QtMsgType, const QMessageLogContext &, const QString &) {}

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
    UsbOtaProtocol protocol;
    protocol.setImage(image);
    protocol.start();
    const QList<QByteArray> answers = KelvarinFuzz::reports(input.mid(1));
    if (!answers.isEmpty())
        UsbOtaProtocol::isProbeAnswer(answers.first());
    for (const QByteArray &answer : answers) {
        switch (protocol.tick()) {
        case UsbOtaProtocol::TickAction::Send:
            protocol.commandFrame(protocol.command());
            break;
        case UsbOtaProtocol::TickAction::Finish:
            protocol.finishFrame();
            return 0;
        case UsbOtaProtocol::TickAction::None:
            break;
        }
        if (protocol.answer(answer) == UsbOtaProtocol::Outcome::Failed)
            return 0;
    }
    return 0;
}
