#include "logic/businessLogic/AudioRecordBL.h"

#include "LangHelper.h"
#include "QsLog.h"
#include "device/DeviceContext.h"
#include "logic/businessLogic/workflow/device/IAudioDevice.h"
#include "orm/data/AudioRecordVO.h"
#include "qui/Toast.h"
#include "util/MediaHelper.h"

#include <QDateTime>
#include <QMutexLocker>

AudioRecordBL::AudioRecordBL(QObject *parent) : QObject(parent)
{
    // recording is delivered queued from the audio thread.
    qRegisterMetaType<AudioRecordVO *>("AudioRecordVO*");
}

AudioRecordBL::~AudioRecordBL()
{
    delete currentRecord;
}

void AudioRecordBL::connectSources()
{
    if (m_sourcesConnected)
        return;
    IAudioDevice *device = context() ? context()->audioDevice : nullptr;
    if (!device)
        return;
    device->open();
    connect(device, &IAudioDevice::handleData, this, &AudioRecordBL::audioSource_handleData);
    m_sourcesConnected = true;
}

void AudioRecordBL::disconnectSources()
{
    IAudioDevice *device = context() ? context()->audioDevice : nullptr;
    if (device)
        disconnect(device, &IAudioDevice::handleData, this, &AudioRecordBL::audioSource_handleData);
    m_sourcesConnected = false;
}

void AudioRecordBL::start(QString cacheName, bool, bool, bool subtitle)
{
    IAudioDevice *device = context() ? context()->audioDevice : nullptr;
    if (!device) {
        QLOG_WARN() << "设备上下文为空，或者上下文中audioDevice为空";
        Toast::showTip(
            2,
            LangHelper::getUIString(QStringLiteral("mysbhz"), QStringLiteral("没有设备或者设备没有准备好!")),
            2000);
        return;
    }
    delete currentRecord;
    currentRecord = new AudioRecordVO;
    m_subtitle = subtitle;
    {
        QMutexLocker lock(&m_recordTimeMutex);
        m_recordTime = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    }
    const QString kind = subtitle ? LangHelper::getUIString(QStringLiteral("zm"), QStringLiteral("字幕"))
                                  : LangHelper::getUIString(QStringLiteral("ly"), QStringLiteral("录音"));
    m_title = QStringLiteral("%1 %2").arg(
        kind, QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddhhmmss")));
    device->startRecord(cacheName);
}

void AudioRecordBL::stopAndSave(SaveCallback done)
{
    const QString kind = m_subtitle ? LangHelper::getUIString(QStringLiteral("zm"), QStringLiteral("字幕"))
                                    : LangHelper::getUIString(QStringLiteral("ly"), QStringLiteral("录音"));
    if (!currentRecord) {
        QLOG_WARN() << "记录无效： record为空, 可能的原因是: 1. 没有进start, 直接进的stop ";
        const QString message = QStringLiteral("%1%2%1").arg(
            kind, LangHelper::getUIString(QStringLiteral("zrjdkq"),
                                          QStringLiteral("在软件打开前已经开始, 请再次点击开始")));
        Toast::showTip(2, message, 2000);
        if (done)
            done(message);
        return;
    }
    if (IAudioDevice *device = context() ? context()->audioDevice : nullptr)
        device->stopRecord();
    delete currentRecord;
    currentRecord = nullptr;
    if (done)
        done(QString());
}

void AudioRecordBL::audioSource_handleData(const char *data, qlonglong len)
{
    if (!data || len <= 0)
        return;
    m_receivedBytes += len;
    const int db = MediaHelper::pcmLevelDb(data, int(len));
    QString recordTime;
    {
        QMutexLocker lock(&m_recordTimeMutex);
        recordTime = m_recordTime;
    }
    emit recording(currentRecord, db, recordTime);
}
