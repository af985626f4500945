#include "device/mouse/common/MouseStatusReport.h"

#include "config/MouseInstallationDefaults.h"

bool MouseStatusReport::parse(const unsigned char *data, int size, bool makerDevice,
                              MouseStatusReport *report)
{
    if (!data || !report || size < MinimumSize)
        return false;
    report->battery = data[3];
    report->dpiCode = data[4];
    report->sensorId = data[7];
    if (makerDevice) {
        report->openUrl = (data[9] & 0x01) != 0;
        report->light = (data[6] & 0x01) != 0;
    } else {
        report->openUrl = (data[1] & 0x04) != 0;
        report->light = (data[1] & 0x02) != 0;
    }
    return true;
}

bool MouseStatusReport::isMakerDevice(const QString &manufacturer, const QString &uuid)
{
    return manufacturer.toLower() == QLatin1String("pemor") ||
           manufacturer == InstallationDefaults::makerSecondManufacturer() ||
           uuid.toLower().contains(QLatin1String("0000fff0-0000-1000-8000-00805f9b34fb"));
}
