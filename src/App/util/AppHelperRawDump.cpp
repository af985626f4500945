#include "QsLog.h"
#include "config/Configurations.h"
#include "util/AppHelper.h"

#include <QDateTime>
#include <QFile>

#include <fcntl.h>
#include <unistd.h>

namespace AppHelperRawDump {

QString extensionOf(int id)
{
    switch (id) {
    case 0:
        return QStringLiteral(".sbc");
    case 1:
        return QStringLiteral(".pcm");
    default:
        return QString();
    }
}

// The caller's name (it may carry a device's own text) as one file-name component
// inside the dump folder.
QString safeFileName(QString name)
{
    for (QChar &c : name) {
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.category() == QChar::Other_Control)
            c = QLatin1Char('_');
    }
    name.replace(QLatin1String(".."), QLatin1String("_"));
    return name;
}

bool isEnabled()
{
    return Configurations::get()->snapshot().enableRawFileSave;
}

// The dump holds what the user said: it is made afresh, owner-only from its first byte (a file of
// that name is removed first, so that no earlier handle on it reads on).
bool createOwnerOnly(const QString &path)
{
    QFile::remove(path);
    const QByteArray native = QFile::encodeName(path);
    const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

void discard(QFile *file)
{
    file->close();
    file->deleteLater();
}

} // namespace AppHelperRawDump

void AppHelper::openRawDataFile(int id, const QString &name, bool forRun)
{
    if (!forRun && !AppHelperRawDump::isEnabled())
        return;

    const QString baseName = name.isEmpty()
                                 ? QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd-hhmmss"))
                                 : AppHelperRawDump::safeFileName(name);
    const QString path =
        GetAppDataPath() + QStringLiteral("/record/rawdata/") + baseName + AppHelperRawDump::extensionOf(id);
    auto *file = new QFile(path);
    if (!AppHelperRawDump::createOwnerOnly(path) || !file->open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        QLOG_WARN() << "Fail to create or open raw file for testing";
        delete file;
        return;
    }

    AppHelper *self = getInstance();
    QMutexLocker lock(&self->m_rawDataMutex);
    QFile *previous = self->m_rawDataFiles.value(id, nullptr);
    if (previous)
        AppHelperRawDump::discard(previous);
    self->m_rawDataFiles.insert(id, file);
    self->m_rawDataForRun.insert(id, forRun);
}

qint64 AppHelper::writeRawDataFile(int id, const QByteArray &bytes)
{
    AppHelper *self = getInstance();
    QMutexLocker lock(&self->m_rawDataMutex);
    QFile *file = self->m_rawDataFiles.value(id, nullptr);
    if (!file || !(self->m_rawDataForRun.value(id) || AppHelperRawDump::isEnabled()))
        return -1;
    return file->write(bytes);
}

QFile *AppHelper::rawDataFile(int id)
{
    AppHelper *self = getInstance();
    QMutexLocker lock(&self->m_rawDataMutex);
    return self->m_rawDataFiles.value(id, nullptr);
}

void AppHelper::flushRawDataFiles()
{
    AppHelper *self = getInstance();
    QMutexLocker lock(&self->m_rawDataMutex);
    for (QFile *file : qAsConst(self->m_rawDataFiles))
        file->flush();
}

void AppHelper::closeRawDataFiles()
{
    AppHelper *self = getInstance();
    QMutexLocker lock(&self->m_rawDataMutex);
    for (QFile *file : qAsConst(self->m_rawDataFiles))
        AppHelperRawDump::discard(file);
    self->m_rawDataFiles.clear();
    self->m_rawDataForRun.clear();
}
