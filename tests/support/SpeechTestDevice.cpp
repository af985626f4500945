#include "SpeechTestDevice.h"

#include "device/DeviceContext.h"
#include "device/DeviceHardwareInfo.h"

namespace KelvarinTest {

SpeechTestDevice::SpeechTestDevice(const QString &hardwareKey, bool rawdata)
    : context(new DeviceContext), catalogue(installSpeechCatalogue())
{
    setting.key = QStringLiteral("devkey");
    setting.asr_languageAndAccent = catalogue.xfChinese;
    context->setting = &setting;
    context->device = new DeviceHardwareInfo;
    context->device->key = hardwareKey;
    ident->isRawdata = rawdata;
    context->setCatalogueMatch(product, ident);
}

SpeechTestDevice::~SpeechTestDevice()
{
    delete context;
}

} // namespace KelvarinTest
