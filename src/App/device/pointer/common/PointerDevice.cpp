#include "device/pointer/common/PointerDevice.h"

#include "QsLog.h"
#include "config/PointerSetting.h"
#include "device/DeviceTexts.h"
#include "orm/data/AudioRecordVO.h"

#include <QMutexLocker>

PointerDevice::PointerDevice(DeviceContext *context) : IDeviceLogic(context) {}

PointerDevice::~PointerDevice()
{
    m_pages.clear();
}

IDeviceLogic::KeyState *PointerDevice::keyState(int which)
{
    Q_UNUSED(which)
    return &m_keyState;
}

bool PointerDevice::fillRecordProduct(int kind, AudioRecordVO *record)
{
    if (!record)
        return false;
    if (kind == 0)
        record->productname = QStringLiteral("翻页笔");
    return true;
}

void PointerDevice::preloadPage()
{
    m_pages.preloadSearchPage(m_context, DeviceLogicSupport::preloadSize());
}

QWidget *PointerDevice::preloadedWindow(const QString &actionKey) const
{
    return m_pages.window(actionKey);
}

BaseSetting *PointerDevice::createSetting()
{
    return new PointerSetting();
}

void PointerDevice::releaseDevice() {}

QString PointerDevice::deviceTypeName()
{
    return TNotify::tr("翻页笔");
}

PointerSetting *PointerDevice::pointerSetting()
{
    return DeviceLogicSupport::settingOf<PointerSetting>(m_context, m_defaults, "PointerSetting",
                                                         [] { return new PointerSetting(); });
}

void PointerDevice::request(int type, int flags, const QString &message)
{
    emitInvokeFunction(static_cast<KelvarinActionType>(type), KelvarinFunctionFlags(QFlag(flags)), message);
}

void PointerDevice::mKeyRequest(bool start)
{
    const int type = mKeyFunction();
    QLOG_DEBUG() << (start ? "唤起功能: functionType - " : "结束功能: functionType - ")
                 << TUI::actionName(1000, type) << "type: " << type;
    request(type, start ? KF_Start : KF_Stop, start ? QStringLiteral("M Start") : QStringLiteral("M Stop"));
}

bool PointerDevice::resolveKey(const DeviceKeyEvent &event)
{
    QLOG_DEBUG() << "resolveKey value = " + QStringLiteral("%1").arg(event.key, 2, 16, QLatin1Char('0')) +
                        QStringLiteral(", click count = ") + QString::number(event.clickCount);
    switch (event.key) {
    case 0x20:
        request(KA_SubtitleRecord, KF_Stop, QStringLiteral("Stop Record"));
        break;
    case 0x29:
        request(KA_Magnifier, KF_Start, QStringLiteral("Open Magnifie"));
        break;
    case 0x30:
        request(KA_Magnifier, KF_Stop, QStringLiteral("Close Magnifie"));
        break;
    case 0x51:
    case 0x74:
    case 0x76: {
        int flags = KF_Start | KF_RecordOption;
        {
            PointerSetting *setting = pointerSetting();
            QMutexLocker lock(&setting->lock());
            flags |= setting->subtitle_ui_disable ? KF_VolumeUi : KF_SubtitleUi;
            if (!setting->subtitle_ui_identify_disable)
                flags |= KF_IdentifyText;
        }
        QLOG_DEBUG() << "唤起功能: functionType - " << TUI::actionName(1000, KA_Record) << ", flags -  "
                     << flags;
        request(KA_Record, flags, QStringLiteral("Start Record"));
        break;
    }
    case 0x52:
    case 0x75:
    case 0x77:
    case 0x7D:
        request(KA_Record, KF_Stop, QStringLiteral("Stop Record"));
        break;
    case 0x7C:
        request(KA_Record, KF_Start | KF_RecordOption | KF_IdentifyText | KF_SubtitleUi,
                QStringLiteral("Start Record"));
        break;
    case 0x72:
        mKeyRequest(true);
        break;
    case 0x73:
        mKeyRequest(false);
        break;
    default:
        break;
    }
    return false;
}

void PointerDevice::onStatusData(const unsigned char *data, int size)
{
    DeviceLogicSupport::updateBatteryStatus(this, m_context, data, size);
}
