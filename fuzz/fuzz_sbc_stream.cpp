// Feeds outside bytes to the device-stream source as device messages: whole messages, and the
// input cut into 20-byte packets as Bluetooth LE delivers them.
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
    const QByteArray all(reinterpret_cast<const char *>(data), static_cast<int>(size));
    source.onSbcData(all);
    for (int at = 0; at < all.size(); at += 20)
        source.onSbcData(all.mid(at, 20));
    source.stop();
    return 0;
}
