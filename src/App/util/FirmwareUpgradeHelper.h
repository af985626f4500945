#pragma once

#include "util/VerifiedFirmware.h"

#include <QObject>

// Asks the server whether a device's firmware has a newer version. One helper per process, on
// the GUI thread.
class FirmwareUpgradeHelper : public QObject
{
    Q_OBJECT
public:
    static FirmwareUpgradeHelper *instance();

    // Waits one second, then sends the comparison request for the model and version.
    void checkFirmwareSync(int model, int version, bool force);
    // The last firmware file whose download was verified; invalid when none.
    VerifiedFirmware verifiedFirmware() const;

private:
    FirmwareUpgradeHelper() = default;

    VerifiedFirmware m_verified;
};
