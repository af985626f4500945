#include "device/DeviceEnums.h"

#include <QStringList>

namespace DeviceEnums {

QString flagsText(KelvarinFunctionFlags flags)
{
    static const struct
    {
        KelvarinFunctionFlag flag;
        const char *name;
    } names[] = {{KF_Start, "KF_Start"},
                 {KF_Stop, "KF_Stop"},
                 {KF_LevelUp, "KF_LevelUp"},
                 {KF_LevelDown, "KF_LevelDown"},
                 {KF_RecordOption, "KF_RecordOption"},
                 {KF_IdentifyText, "KF_IdentifyText"},
                 {KF_SubtitleUi, "KF_SubtitleUi"},
                 {KF_VolumeUi, "KF_VolumeUi"},
                 {KF_ShowMessage, "KF_ShowMessage"}};
    QStringList parts;
    int rest = static_cast<int>(flags);
    for (const auto &entry : names) {
        if (rest & entry.flag) {
            parts << QLatin1String(entry.name);
            rest &= ~entry.flag;
        }
    }
    if (rest != 0)
        parts << QStringLiteral("0x%1").arg(static_cast<uint>(rest), 0, 16);
    return parts.isEmpty() ? QStringLiteral("KF_None") : parts.join(QLatin1Char('|'));
}

void registerMetaTypes()
{
    qRegisterMetaType<KelvarinActionType>();
    qRegisterMetaType<KelvarinFunctionFlags>();
    qRegisterMetaType<NotifyType>();
    qRegisterMetaType<StatusCodeType>();
    qRegisterMetaType<KelvarinActionType>("Kelvarin_Action_Type");
    qRegisterMetaType<KelvarinFunctionFlags>("Kelvarin_Function_Flags");
    qRegisterMetaType<NotifyType>("NotifyType");
    qRegisterMetaType<StatusCodeType>("StatusCodeType");
}

} // namespace DeviceEnums

QDebug operator<<(QDebug debug, KelvarinFunctionFlags flags)
{
    QDebugStateSaver saver(debug);
    debug.nospace() << "KelvarinFunctionFlags(" << qPrintable(DeviceEnums::flagsText(flags)) << ')';
    return debug;
}
