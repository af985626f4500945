#include "logic/businessLogic/workflow/device/AudioRecord.h"

#include "QsLog.h"
#include "Tool/Util.h"
#include "config/Configurations.h"
#include "device/DeviceContext.h"
#include "device/IDeviceLogic.h"
#include "qui/Toast.h"
#include "util/MediaHelper.h"

#include <QAbstractEventDispatcher>
#include <QAudioInput>
#include <QCoreApplication>
#include <QPointer>
#include <QThread>

AudioRecord::AudioRecord(DeviceContext *context)
{
    setContext(context);
}

AudioRecord::~AudioRecord()
{
    if (m_input) {
        m_input->stop();
        delete m_input;
    }
}

void AudioRecord::openInput()
{
    QPointer<AudioRecord> self(this);
    QThread *home = thread();
    // The context is read here: it may be gone before the worker runs.
    DeviceContext *deviceContext = context();
    const bool hasLogic = deviceContext && deviceContext->logic;
    const IDeviceLogic::AudioDeviceQuery query =
        hasLogic ? deviceContext->logic->audioDeviceQuery() : IDeviceLogic::AudioDeviceQuery();
    const int configured = Configurations::get()->snapshot().bufferSize;
    m_opener = Util::runInThread([self, home, hasLogic, query, configured] {
        QAudioFormat format;
        format.setSampleRate(16000);
        format.setChannelCount(1);
        format.setSampleSize(16);
        format.setCodec(QStringLiteral("audio/pcm"));
        format.setByteOrder(QAudioFormat::LittleEndian);
        format.setSampleType(QAudioFormat::SignedInt);
        const QAudioDeviceInfo device = hasLogic ? IDeviceLogic::findAudioDevice(query.setting, query.product)
                                                 : QAudioDeviceInfo::defaultInputDevice();
        const int bufferSize = inputBufferSize(configured);
        // The recorder may be deleted meanwhile: the pointer is only read on its own thread.
        QObject *target = QAbstractEventDispatcher::instance(home);
        if (!target)
            target = QCoreApplication::instance();
        QMetaObject::invokeMethod(
            target,
            [self, format, device, bufferSize] {
                if (self)
                    self->openOnOwnThread(format, device, bufferSize);
            },
            Qt::QueuedConnection);
    });
}

void AudioRecord::openOnOwnThread(const QAudioFormat &format, const QAudioDeviceInfo &device, int bufferSize)
{
    if (m_stopped || m_input)
        return;
    QLOG_DEBUG() << "Used QAudioDeviceInfo is: " << qUtf8Printable(device.deviceName());
    if (device.isNull()) {
        Toast::showTip(2, QCoreApplication::translate("TUI", "获取麦克风失败, 请检查麦克风是否连入!"), 2000);
        return;
    }
    m_input = new QAudioInput(device, format);
    m_input->setBufferSize(bufferSize);
    m_input->setNotifyInterval(80);
    QLOG_DEBUG() << "real buffSize :" << m_input->bufferSize() << " set buffer :" << bufferSize;
    QObject::connect(m_input, &QAudioInput::stateChanged, m_input,
                     [](QAudio::State state) { QLOG_DEBUG() << "AudioRecord AudioSource State: " << state; });
    if (!open(QIODevice::WriteOnly))
        QLOG_TRACE() << "音频IO(AudioFile)打开失败";
    QLOG_INFO() << "开始录制...";
    m_startTime = QDateTime::currentDateTime();
    m_input->start(this);
    if (m_input->state() != QAudio::ActiveState)
        QLOG_WARN() << "音源没有打开，状态: " << m_input->state() << "; 可能是麦没有打开!!!";
}

void AudioRecord::stop()
{
    m_stopped = true;
    if (m_input)
        m_input->stop();
    const qint64 seconds = m_startTime.isValid() ? m_startTime.secsTo(QDateTime::currentDateTime()) : 0;
    QLOG_ERROR() << "音频时间 - " << seconds;
    close();
}

qint64 AudioRecord::readData(char *, qint64)
{
    return 0;
}

qint64 AudioRecord::writeData(const char *data, qint64 len)
{
    DeviceContext *deviceContext = context();
    if (deviceContext && deviceContext->isFunctionEnabled(false, QStringLiteral("closeflow_by_emptydata"))) {
        if (!data) {
            QLOG_WARN() << "Received data is null.";
            requestStop();
        } else {
            const int level = MediaHelper::pcmLevelDb(data, static_cast<int>(qMin<qint64>(len, INT_MAX)));
            if (level <= 0) {
                QLOG_WARN() << "Received data db is " << level;
                requestStop();
            }
        }
    }
    if (m_callback && data)
        m_callback->onRecordData(QByteArray::fromRawData(data, static_cast<int>(qMin<qint64>(len, INT_MAX))));
    return len;
}

void AudioRecord::requestStop()
{
    DeviceContext *deviceContext = context();
    if (!deviceContext || !deviceContext->logic)
        return;
    // Directly through the signal: the logic's own request path drops stops for such products.
    emit deviceContext->logic->invokeFunction(deviceContext->currentAction, KelvarinFunctionFlags(KF_Stop),
                                              QStringLiteral("Stop"));
}
