#include "logic/businessLogic/workflow/device/HidAudioDevice.h"

#include "QsLog.h"
#include "config/Configurations.h"
#include "device/DeviceContext.h"
#include "device/IDeviceFactory.h"
#include "device/IDeviceLogic.h"
#include "logic/businessLogic/workflow/device/AudioFile.h"
#include "qui/Toast.h"

#include <QAudioDeviceInfo>
#include <QAudioInput>
#include <QCoreApplication>

namespace {

// The buffer size setting ("/Debug/BufferSize").
int configuredBufferSize()
{
    return Configurations::get()->snapshot().bufferSize;
}

QAudioDeviceInfo inputDeviceFor(DeviceContext *context)
{
    if (context && context->logic)
        return context->logic->getAudioDevice();
    return QAudioDeviceInfo::defaultInputDevice();
}

} // namespace

HidAudioDevice::HidAudioDevice(DeviceContext *context)
{
    setContext(context);
}

HidAudioDevice::~HidAudioDevice()
{
    release();
}

void HidAudioDevice::install()
{
    IDeviceFactory::setAudioDeviceMaker(
        [](DeviceContext *context) -> IAudioDevice * { return new HidAudioDevice(context); });
}

void HidAudioDevice::release()
{
    if (m_input) {
        m_input->stop();
        delete m_input;
        m_input = nullptr;
    }
    delete m_audioFile;
    m_audioFile = nullptr;
}

void HidAudioDevice::open()
{
    // A second open replaces the first input and cache file.
    release();

    QAudioFormat format;
    format.setSampleRate(16000);
    format.setChannelCount(1);
    format.setSampleSize(16);
    format.setCodec(QStringLiteral("audio/pcm"));
    format.setByteOrder(QAudioFormat::LittleEndian);
    format.setSampleType(QAudioFormat::SignedInt);
    const int bufferSize = configuredBufferSize();

    const QAudioDeviceInfo device = inputDeviceFor(context());
    if (device.isNull())
        Toast::showTip(2, QCoreApplication::translate("TUI", "获取麦克风失败, 请检查麦克风是否连入!"), 2000);
    if (!device.isNull() && !device.isFormatSupported(format)) {
        QLOG_WARN() << "Default format not supported, trying to use the nearest.";
        format = device.nearestFormat(format);
    }

    m_input = new QAudioInput(device, format);
    m_input->setBufferSize(bufferSize);
    m_input->setNotifyInterval(80);
    connect(m_input, &QAudioInput::stateChanged, this, [this](QAudio::State state) {
        QLOG_DEBUG() << "HidDevice AudioSource" << state;
        emit deviceStateChanged(QStringLiteral("HidAudioDevice"), QStringLiteral("QAudio::State"),
                                QVariant(static_cast<int>(state)));
    });

    m_audioFile = new AudioFile();
    m_audioFile->setDataCallback([this](const char *data, qint64 length) { emit handleData(data, length); });
}

void HidAudioDevice::startRecord(QString name)
{
    if (!m_input || !m_audioFile) {
        QLOG_WARN() << "音源没有打开，状态: " << QAudio::StoppedState << "; 可能是麦没有打开!!!";
        return;
    }
    m_audioFile->setFileName(name);
    m_audioFile->start();
    QLOG_INFO() << "开始录制...";
    m_input->start(m_audioFile);
    if (m_input->state() != QAudio::ActiveState)
        QLOG_WARN() << "音源没有打开，状态: " << m_input->state() << "; 可能是麦没有打开!!!";
}

void HidAudioDevice::stopRecord()
{
    if (m_input)
        m_input->stop();
    if (m_audioFile)
        m_audioFile->stop();
}

QString HidAudioDevice::pcmFilePath()
{
    if (!m_audioFile) {
        QLOG_WARN() << "获取pcm音频文件失败, 没有IO设备-audioFile";
        return QString();
    }
    return m_audioFile->fileName();
}
