#include "logic/businessLogic/workflow/device/AudioFile.h"

#include "QsLog.h"
#include "qui/Toast.h"
#include "util/AppHelper.h"

#include <QCoreApplication>
#include <QFile>

namespace {

QString writeFailureTip()
{
    return QCoreApplication::translate("TUI", "创建或写入文件失败, 请修改文件权限或者将程序安装到非系统盘!");
}

} // namespace

AudioFile::AudioFile() = default;

AudioFile::~AudioFile()
{
    if (isOpen())
        QIODevice::close();
    if (m_file && m_file->isOpen())
        m_file->close();
}

void AudioFile::setFileName(const QString &name)
{
    if (m_file && m_file->isOpen())
        m_file->close();
    const QString path =
        AppHelper::GetAppDataPath() + QStringLiteral("/record/temp/") + QStringLiteral("%1.pcm").arg(name);
    m_file = std::make_unique<QFile>(path);
}

void AudioFile::setDataCallback(DataCallback callback)
{
    m_callback = std::move(callback);
}

void AudioFile::start()
{
    if (!open(QIODevice::WriteOnly)) {
        QLOG_TRACE() << "音频IO(AudioFile)打开失败";
        Toast::showTip(2, writeFailureTip(), 2000);
    }
    if (!m_file)
        setFileName(AppHelper::createUuid());
    m_failureReported = false;
    if (!m_file->open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        QLOG_TRACE() << "pcm缓存文件" << qUtf8Printable(m_file->fileName()) << "打开失败";
        reportWriteFailure();
    } else {
        // The user's voice: readable by its owner alone while the cache exists.
        m_file->setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
    QLOG_DEBUG() << "start:  open file:" << qUtf8Printable(m_file->fileName());
}

void AudioFile::stop()
{
    QIODevice::close();
    if (m_file && m_file->isOpen())
        m_file->close();
}

QString AudioFile::fileName() const
{
    return m_file ? m_file->fileName() : QString();
}

qint64 AudioFile::readData(char *, qint64)
{
    return 0;
}

qint64 AudioFile::writeData(const char *data, qint64 len)
{
    if (len > 0 && (!m_file || !m_file->isOpen() || m_file->write(data, len) != len))
        reportWriteFailure();
    if (m_callback)
        m_callback(data, len);
    return len;
}

void AudioFile::reportWriteFailure()
{
    // Once per capture: the blocks still reach the callback, only the cache file misses them.
    if (m_failureReported)
        return;
    m_failureReported = true;
    QLOG_ERROR() << "pcm缓存文件写入失败, 录音数据未保存:" << qUtf8Printable(fileName())
                 << qUtf8Printable(m_file ? m_file->errorString() : QString());
    Toast::showTip(2, writeFailureTip(), 2000);
}
