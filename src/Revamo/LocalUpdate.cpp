#include "LocalUpdate.h"

#include "util/AppHelper.h"
#include "util/UpgradeHelper.h"
#include "util/ZipReader.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>

namespace {

const char *const stagingName = ".revamo-staging";

// true while a process other than this one runs the executable at path.
bool programRuns(const QString &path)
{
#ifdef Q_OS_LINUX
    const QString wanted = QFileInfo(path).canonicalFilePath();
    if (wanted.isEmpty())
        return false;
    const QString self = QString::number(QCoreApplication::applicationPid());
    const QStringList pids = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &pid : pids) {
        bool number = false;
        pid.toLongLong(&number);
        if (!number || pid == self)
            continue;
        if (QFileInfo(QStringLiteral("/proc/") + pid + QStringLiteral("/exe")).symLinkTarget() == wanted)
            return true;
    }
    return false;
#else
    Q_UNUSED(path)
    return false;
#endif
}

} // namespace

LocalUpdate::LocalUpdate(const QString &programPath)
    : m_programPath(QFileInfo(programPath).absoluteFilePath()),
      m_programDir(QFileInfo(programPath).absolutePath())
{}

QString LocalUpdate::dataFolder(const QString &programDir)
{
    return AppHelper::dataFolderFor(programDir,
                                    QStandardPaths::writableLocation(QStandardPaths::AppDataLocation),
                                    QCoreApplication::applicationName());
}

LocalUpdate::Result LocalUpdate::run()
{
    waitForProgramEnd();
    const QString recordPath = dataFolder(m_programDir) + QStringLiteral("/config/upgrade_package.json");
    Result result = NoRecord;
    if (QFileInfo::exists(recordPath)) {
        result = install(recordPath);
        // Cleared whatever happened: a package that cannot be installed is not tried at every start.
        if (!QFile::remove(recordPath))
            qWarning().noquote() << "cannot clear the package record" << recordPath;
    } else {
        qWarning().noquote() << "no package recorded in" << recordPath;
    }
    startProgram();
    return result;
}

void LocalUpdate::waitForProgramEnd() const
{
    QElapsedTimer timer;
    timer.start();
    while (programRuns(m_programPath)) {
        if (timer.elapsed() > m_waitMs) {
            qWarning().noquote() << "the program still runs after" << m_waitMs << "ms; updating anyway";
            return;
        }
        QThread::msleep(200);
    }
}

LocalUpdate::Result LocalUpdate::install(const QString &recordPath)
{
    QFile file(recordPath);
    if (!file.open(QIODevice::ReadOnly)) {
        qWarning().noquote() << "cannot read" << recordPath;
        return Refused;
    }
    const QJsonObject record = QJsonDocument::fromJson(file.readAll()).object();
    const QString package = record.value(QStringLiteral("package_file")).toString();
    const QString digest = record.value(QStringLiteral("md5")).toString();
    // Verified again: the file may have changed since the program checked it.
    const QString actual = UpgradeHelper::fileMd5(package);
    if (package.isEmpty() || digest.isEmpty() || actual.isEmpty() || actual != digest) {
        qWarning().noquote() << "package" << package << "missing or not matching its digest; not installed";
        return Refused;
    }

    const QString staging = m_programDir + QLatin1Char('/') + QLatin1String(stagingName);
    QDir(staging).removeRecursively();
    if (!QDir().mkpath(staging)) {
        qWarning().noquote() << "cannot create" << staging;
        return Refused;
    }
    ZipReader::Options options;
    options.keepFolders = true;
    // Programs the package brings for the first time are installed executable.
    options.executeBits = true;
    const ZipReader::Result unpacked = ZipReader::extract(package, staging, options);
    if (!unpacked.complete) {
        qWarning().noquote() << "package" << package << "does not unpack:" << unpacked.error;
        QDir(staging).removeRecursively();
        return Refused;
    }
    const bool moved = moveStagedFiles(staging, QString());
    QDir(staging).removeRecursively();
    if (!moved)
        return Failed;
    qInfo().noquote() << "installed" << package << "version"
                      << record.value(QStringLiteral("version")).toString();
    return Installed;
}

bool LocalUpdate::moveStagedFiles(const QString &staging, const QString &relative) const
{
    bool ok = true;
    const QDir folder(relative.isEmpty() ? staging : staging + QLatin1Char('/') + relative);
    const QFileInfoList entries = folder.entryInfoList(QDir::Dirs | QDir::Files | QDir::Hidden |
                                                       QDir::NoDotAndDotDot | QDir::NoSymLinks);
    for (const QFileInfo &entry : entries) {
        if (entry.isSymLink())
            continue;
        const QString name =
            relative.isEmpty() ? entry.fileName() : relative + QLatin1Char('/') + entry.fileName();
        const QString target = m_programDir + QLatin1Char('/') + name;
        if (entry.isDir()) {
            if (!QDir().mkpath(target)) {
                qWarning().noquote() << "cannot create" << target;
                ok = false;
                continue;
            }
            ok = moveStagedFiles(staging, name) && ok;
            continue;
        }
        const QFileInfo old(target);
        if (old.isSymLink() || old.isDir()) {
            qWarning().noquote() << "not replacing" << target;
            ok = false;
            continue;
        }
        const bool existed = old.exists();
        // A replaced file keeps its mode, plus the execute bits the package gives it.
        const QFile::Permissions executable =
            entry.permissions() & (QFile::ExeOwner | QFile::ExeUser | QFile::ExeGroup | QFile::ExeOther);
        const QFile::Permissions permissions =
            existed ? old.permissions() | executable : QFile::Permissions();
        if (existed && !QFile::remove(target)) {
            qWarning().noquote() << "cannot replace" << target;
            ok = false;
            continue;
        }
        if (!QFile::rename(entry.filePath(), target)) {
            qWarning().noquote() << "cannot move" << entry.filePath() << "to" << target;
            ok = false;
            continue;
        }
        if (existed)
            QFile::setPermissions(target, permissions);
    }
    return ok;
}

void LocalUpdate::startProgram() const
{
    if (!QProcess::startDetached(m_programPath, QStringList(), m_programDir))
        qWarning().noquote() << "cannot start" << m_programPath;
}
