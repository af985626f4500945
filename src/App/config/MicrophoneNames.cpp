#include "config/MicrophoneNames.h"

#include "config/Configurations.h"
#include "config/InstallationDefaults.h"

namespace {

QString micSetting(const char *key, QString (*fallback)())
{
    const QString value = Configurations::get()->value(QLatin1String(key)).toString();
    return value.isEmpty() ? fallback() : value;
}

} // namespace

QString MicrophoneNames::product()
{
    return micSetting("/Setting/ProductMicName", &InstallationDefaults::productMicName);
}

QString MicrophoneNames::proModel()
{
    return micSetting("/Setting/ProModelMicName", &InstallationDefaults::proModelMicName);
}
