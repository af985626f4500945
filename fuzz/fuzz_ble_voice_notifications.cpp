// The device stream's frame reassembly over Bluetooth LE voice: each input is a series of
// notifications (a length byte, then the bytes), a zero-length one ending the run and starting the
// next, fed to the device-stream source as the listener hands them on.
#include "FuzzSupport.h"
#include "logic/businessLogic/workflow/device/RowDataRecordDevice.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>

namespace {

class Sink : public IRecordCallback
{
public:
    void onRecordData(const QByteArray &data) override { total += data.size(); }
    qint64 total = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 1 << 16)
        return 0;
    Sink sink;
    RowDataRecordDevice source;
    source.setRecordCallback(&sink);
    source.start();
    for (const QByteArray &notification : KelvarinFuzz::reports(KelvarinFuzz::bytes(data, size))) {
        if (notification.isEmpty()) {
            source.stop();
            source.start();
            continue;
        }
        source.onSbcData(notification);
    }
    source.stop();
    return 0;
}
