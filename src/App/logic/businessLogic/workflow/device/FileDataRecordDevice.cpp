#include "logic/businessLogic/workflow/device/FileDataRecordDevice.h"

#include "QsLog.h"
#include "config/Configurations.h"
#include "device/DeviceContext.h"
#include "device/IDeviceLogic.h"
#include "util/AppHelper.h"

#include <QDir>
#include <QFile>

#include <atomic>

namespace {

std::atomic_int testFileIndex{0};

} // namespace

FileAudioInput::FileAudioInput(QObject *parent) : QObject(parent), m_timer(new QTimer(this))
{
    connect(m_timer, &QTimer::timeout, this, &FileAudioInput::notify);
}

int FileAudioInput::fileIndex()
{
    return testFileIndex;
}

void FileAudioInput::setFileIndex(int index)
{
    testFileIndex = index;
}

QString FileAudioInput::nextFilePath()
{
    const QDir folder(AppHelper::GetAppDataPath() + QStringLiteral("/testdata"));
    const QFileInfoList files =
        folder.entryInfoList({QStringLiteral("*.pcm")}, QDir::Files, QDir::Name | QDir::IgnoreCase);
    if (files.isEmpty())
        return QString();
    if (testFileIndex >= files.size() || testFileIndex < 0)
        testFileIndex = 0;
    return files.at(testFileIndex).absoluteFilePath();
}

void FileAudioInput::start()
{
    Configurations::get()->setForThisRun(&AppConfig::runFlagB, false);
    m_buffer.close();
    QByteArray content;
    QFile file(nextFilePath());
    if (file.open(QIODevice::ReadOnly))
        content = file.readAll();
    else
        QLOG_WARN() << "Test audio file not readable:" << qUtf8Printable(file.fileName());
    m_buffer.setData(content);
    m_buffer.open(QIODevice::ReadOnly);
    emit stateChanged(QAudio::ActiveState);
    m_timer->start(m_notifyInterval);
}

QByteArray FileAudioInput::read(int maxlen)
{
    const QByteArray bytes = m_buffer.read(maxlen);
    if (m_buffer.atEnd()) {
        ++testFileIndex;
        emit stateChanged(QAudio::IdleState);
        m_timer->stop();
    }
    return bytes;
}

void FileAudioInput::stop()
{
    m_buffer.close();
    emit stateChanged(QAudio::StoppedState);
    m_timer->stop();
}

FileDataRecordDevice::FileDataRecordDevice(DeviceContext *context)
{
    setContext(context);
}

FileDataRecordDevice::~FileDataRecordDevice() = default;

void FileDataRecordDevice::initInput()
{
    if (m_fileInput)
        return;
    m_fileInput = new FileAudioInput(this);
    m_fileInput->setNotifyInterval(80);
    connect(m_fileInput, &FileAudioInput::stateChanged, this, &FileDataRecordDevice::onStateChanged,
            Qt::DirectConnection);
    connect(m_fileInput, &FileAudioInput::notify, this, &FileDataRecordDevice::readBlock);
}

void FileDataRecordDevice::start()
{
    QLOG_INFO() << "开始读取录音文件...";
    if (m_fileInput)
        m_fileInput->start();
}

void FileDataRecordDevice::stop()
{
    if (m_fileInput)
        m_fileInput->stop();
}

void FileDataRecordDevice::onFileData(QByteArray &msg)
{
    if (m_callback)
        m_callback->onRecordData(msg);
}

void FileDataRecordDevice::onStateChanged(QAudio::State state)
{
    QLOG_DEBUG() << "FileAudioRecord AudioSource State: " << state;
    if (state != QAudio::IdleState)
        return;
    DeviceContext *deviceContext = context();
    // Directly through the signal: the logic's own request path drops stops for some products.
    if (deviceContext && deviceContext->logic)
        emit deviceContext->logic->invokeFunction(deviceContext->currentAction,
                                                  KelvarinFunctionFlags(KF_Stop), QStringLiteral("Stop"));
    Configurations::get()->setForThisRun(&AppConfig::runFlagB, true);
}

void FileDataRecordDevice::readBlock()
{
    QByteArray block = m_fileInput->read(kBlockBytes);
    onFileData(block);
}
