// The cloud shape of device.json: the first pass, then the full pass over the same record.
#include "FuzzSupport.h"
#include "device/ProductInfo.h"
#include "util/JsonHelper.h"

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    KelvarinFuzz::start(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QJsonObject root = JsonHelper::Parse(KelvarinFuzz::bytes(data, size)).object();
    ProductInfo record;
    ProductInfo::fromCloudJson(record, root, true);
    ProductInfo::fromCloudJson(record, root, false);
    record.toJson();
    record.summaryText();
    record.getIdentify(QStringLiteral("Mouse"), QStringLiteral("{0000fff0-0000-1000-8000-00805f9b34fb}"));
    return 0;
}
