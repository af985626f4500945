#pragma once

#include "SpeechCatalogue.h"
#include "config/BaseSetting.h"
#include "device/ProductInfo.h"

#include <memory>

class DeviceContext;

namespace KelvarinTest {

// A device context for the speech functions: settings of its own (key "devkey", the speech
// catalogue's XF Chinese recogniser), a hardware record under hardwareKey and a matched empty
// product whose identifier says whether the device streams its own audio. The context goes
// with it.
struct SpeechTestDevice
{
    SpeechTestDevice(const QString &hardwareKey, bool rawdata);
    ~SpeechTestDevice();
    SpeechTestDevice(const SpeechTestDevice &) = delete;
    SpeechTestDevice &operator=(const SpeechTestDevice &) = delete;

    BaseSetting setting;
    ProductInfoPtr product = std::make_shared<ProductInfo>();
    std::shared_ptr<DeviceIdentifier> ident = std::make_shared<DeviceIdentifier>();
    DeviceContext *context;
    SpeechCatalogue catalogue;
};

} // namespace KelvarinTest
