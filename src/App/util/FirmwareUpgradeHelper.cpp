#include "util/FirmwareUpgradeHelper.h"

#include "QsLog.h"
#include "logic/client/MainClientV2.h"

#include <QCoreApplication>
#include <QTimer>

FirmwareUpgradeHelper *FirmwareUpgradeHelper::instance()
{
    static FirmwareUpgradeHelper *const helper = [] {
        auto *created = new FirmwareUpgradeHelper;
        if (QCoreApplication *app = QCoreApplication::instance())
            created->moveToThread(app->thread());
        return created;
    }();
    return helper;
}

void FirmwareUpgradeHelper::checkFirmwareSync(int model, int version, bool force)
{
    Q_UNUSED(force)
    QLOG_DEBUG() << "check firmware ....... model : " << model << " version : " << version;
    QTimer::singleShot(1000, this, [model, version]() {
        QLOG_DEBUG() << "checkUpdate_main " << model;
        try {
            MainClientV2::instance()->compareFirmwareVersion(model, version);
        } catch (...) {
            QLOG_FATAL() << "Exception Happen!!";
        }
    });
}

VerifiedFirmware FirmwareUpgradeHelper::verifiedFirmware() const
{
    return m_verified;
}
