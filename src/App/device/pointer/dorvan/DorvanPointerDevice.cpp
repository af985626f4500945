#include "device/pointer/dorvan/DorvanPointerDevice.h"

#include "QsLog.h"
#include "config/PointerSetting.h"
#include "device/DeviceTexts.h"
#include "orm/data/AudioRecordVO.h"

#include <QMutexLocker>
#include <QStringList>

bool DorvanPointerDevice::fillRecordProduct(int kind, AudioRecordVO *record)
{
    if (!record)
        return false;
    if (kind == 0)
        record->productname = QStringLiteral("Dorvan 翻页笔");
    return true;
}

int DorvanPointerDevice::mKeyFunction()
{
    int choice = -2;
    {
        PointerSetting *setting = pointerSetting();
        QMutexLocker lock(&setting->lock());
        if (setting->mKey_function < 0) {
            const QStringList entries = setting->mKey_functions.split(QLatin1Char(','));
            const int index = setting->mKey_functionIndex;
            if (!setting->mKey_functions.isEmpty() && index >= 0 && index < entries.size())
                choice = entries.at(index).toInt();
        } else {
            choice = setting->mKey_function;
        }
    }
    switch (choice) {
    case 0:
        return KA_Spotlight;
    case 1:
        return KA_Magnifier;
    case 2:
        return KA_DigitalLight;
    default:
        return -1;
    }
}

void DorvanPointerDevice::switchMKeyFunction()
{
    PointerSetting *setting = pointerSetting();
    bool empty = false;
    {
        QMutexLocker lock(&setting->lock());
        const QString list = setting->mKey_functions;
        empty = list.isEmpty();
        if (!empty) {
            if (setting->mKey_function >= 0) {
                setting->mKey_function = -1; // the fixed choice gives way to the list
            } else {
                const int count = list.split(QLatin1Char(',')).size();
                const int index = setting->mKey_functionIndex;
                // A negative index starts the list from its first entry.
                setting->mKey_functionIndex = ((index < 0 ? -1 : index) + 1) % count;
            }
        }
    }
    if (empty) {
        QLOG_WARN() << "没有自定义常用功能, 无法切换!";
        request(KA_MKey, KF_ShowMessage, TNotify::tr("没有设置常用功能, 无法切换，请设置后再尝试!"));
        return;
    }
    request(KA_MKey, KF_Start, QStringLiteral("M Key clicked"));
}

bool DorvanPointerDevice::resolveKey(const DeviceKeyEvent &event)
{
    if (event.clickCount < 1)
        return false;
    const int key = event.key;
    if (event.clickCount >= 2)
        QLOG_TRACE() << "键值:" << keyEventText(event);

    switch (key) {
    case 0x78:
        request(KA_Volume, KF_LevelUp, QStringLiteral("Volume Up"));
        return false;
    case 0x79:
        request(KA_Volume, KF_LevelDown, QStringLiteral("Volume Down"));
        return false;
    case 0x71:
        if (event.clickCount >= 2 && event.clickInterval < 500)
            switchMKeyFunction();
        return false;
    default:
        break;
    }
    if (event.clickCount != 1)
        return false;

    switch (key) {
    case 0x51:
    case 0x74:
    case 0x76:
        request(KA_SubtitleRecord, KF_Start | KF_RecordOption | KF_IdentifyText | KF_VolumeUi,
                QStringLiteral("Start Record"));
        break;
    case 0x52:
    case 0x75:
    case 0x77:
        request(KA_SubtitleRecord, KF_Stop, QStringLiteral("Stop Record"));
        break;
    case 0x7A:
    case 0x7C: {
        bool volumeOnly = false;
        {
            PointerSetting *setting = pointerSetting();
            QMutexLocker lock(&setting->lock());
            volumeOnly = setting->subtitle_ui_disable;
        }
        request(KA_Record, volumeOnly ? 0x31 : 0x71, QStringLiteral("Start Record"));
        break;
    }
    case 0x7B:
    case 0x7D:
        request(KA_Record, KF_Stop, QStringLiteral("Stop Record"));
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
