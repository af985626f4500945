// Feeds outside bytes to the device-stream source, which reassembles frames across messages:
// whole messages; the input cut into 20-byte packets as Bluetooth LE delivers them; and the input
// read as a series of notifications (a length byte, then the bytes), a zero-length one ending
// the run and starting the next.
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
    const QByteArray all = KelvarinFuzz::bytes(data, size);
    source.onSbcData(all);
    source.stop();
    source.start();
    for (int at = 0; at < all.size(); at += 20)
        source.onSbcData(all.mid(at, 20));
    source.stop();
    source.start();
    for (const QByteArray &notification : KelvarinFuzz::reports(all)) {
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
