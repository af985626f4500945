#include "util/AppHelper.h"

#include "QsLog.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QMetaMethod>
#include <QMutex>
#include <QMutexLocker>
#include <QSaveFile>
#include <QStandardPaths>
#include <QUuid>

#include <cerrno>
#include <cstring>

#include <sys/stat.h>

namespace AppHelperFiles {

const QDir::Filters removalFilter =
    QDir::Files | QDir::Dirs | QDir::Drives | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot;

} // namespace AppHelperFiles

AppHelper *AppHelper::getInstance()
{
    static AppHelper *instance = new AppHelper;
    return instance;
}

void AppHelper::setMainWindow(WebMainWindow *window)
{
    m_mainWindow = window;
}

WebMainWindow *AppHelper::mainWindow() const
{
    return m_mainWindow;
}

void AppHelper::setMainWindowObject(QObject *window)
{
    QMutexLocker lock(&m_mainWindowMutex);
    m_mainWindowObject = window;
}

QObject *AppHelper::mainWindowObject() const
{
    QMutexLocker lock(&m_mainWindowMutex);
    return m_mainWindowObject.data();
}

bool AppHelper::invokeMainWindow(const char *method)
{
    return invokeMainWindow(method, nullptr);
}

bool AppHelper::invokeMainWindow(const char *method, const QString &argument)
{
    return invokeMainWindow(method, &argument);
}

bool AppHelper::invokeMainWindow(const char *method, bool argument)
{
    QObject *window = getInstance()->mainWindowObject();
    const QByteArray signature = QByteArray(method) + "(bool)";
    if (!window || window->metaObject()->indexOfMethod(signature.constData()) < 0) {
        QLOG_DEBUG() << "No main window takes" << signature;
        return false;
    }
    return QMetaObject::invokeMethod(window, method, Qt::QueuedConnection, Q_ARG(bool, argument));
}

bool AppHelper::invokeMainWindow(const char *method, const QString *argument)
{
    QObject *window = getInstance()->mainWindowObject();
    const QByteArray signature = QByteArray(method) + (argument ? "(QString)" : "()");
    if (!window || window->metaObject()->indexOfMethod(signature.constData()) < 0) {
        QLOG_DEBUG() << "No main window takes" << signature;
        return false;
    }
    if (argument)
        return QMetaObject::invokeMethod(window, method, Qt::QueuedConnection, Q_ARG(QString, *argument));
    return QMetaObject::invokeMethod(window, method, Qt::QueuedConnection);
}

QString AppHelper::GetAppDataPath()
{
    static QMutex mutex;
    AppHelper *self = getInstance();
    QMutexLocker lock(&mutex);
    if (!self->m_appDataPath.isEmpty())
        return self->m_appDataPath;

    const QString appDir = getAppDir();
    self->m_appDataPath =
        dataFolderFor(appDir, QStandardPaths::writableLocation(QStandardPaths::AppDataLocation),
                      QCoreApplication::applicationName());
    if (self->m_appDataPath == appDir) {
        QLOG_DEBUG() << "GetAppDataPath:" << self->m_appDataPath;
    }
    return self->m_appDataPath;
}

QString AppHelper::dataFolderFor(const QString &appDir, const QString &userDataLocation,
                                 const QString &applicationName)
{
    if (QFileInfo::exists(appDir + QStringLiteral("/config/kelvarin.ini")))
        return appDir;

    const int at = applicationName.isEmpty() ? -1 : userDataLocation.lastIndexOf(applicationName);
    if (at < 0)
        return userDataLocation;
    return userDataLocation.left(at) + QStringLiteral("zarn");
}

QString AppHelper::getAppDir()
{
    return QCoreApplication::applicationDirPath();
}

QString AppHelper::dataFolderBeforeApplication()
{
    // Where Qt reads the program's path on Linux.
    const QString program = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    if (program.isEmpty())
        return QString();
    return dataFolderFor(QFileInfo(program).path(),
                         QStandardPaths::writableLocation(QStandardPaths::AppDataLocation),
                         QCoreApplication::applicationName());
}

void AppHelper::makeDirIfMissing(const QString &path)
{
    // Each missing level is made for the user alone: what the program keeps is nobody else's.
    QString at = QDir::cleanPath(QDir(path).absolutePath());
    QStringList missing;
    while (!QFileInfo::exists(at)) {
        missing.prepend(at);
        const QString parent = QFileInfo(at).path();
        if (parent == at)
            break;
        at = parent;
    }
    for (const QString &folder : qAsConst(missing)) {
        if (::mkdir(QFile::encodeName(folder).constData(), S_IRWXU) != 0 && errno != EEXIST) {
            QLOG_WARN() << "makeDirIfMissing: cannot make" << folder << std::strerror(errno);
            return;
        }
    }
}

int AppHelper::restrictToOwner(const QString &path)
{
    // A folder that grants nothing to others was made by this program, entries and all.
    struct stat info = {};
    const QByteArray top = QFile::encodeName(path);
    if (::lstat(top.constData(), &info) != 0 || !S_ISDIR(info.st_mode))
        return 0;
    if ((info.st_mode & (S_IRWXG | S_IRWXO)) == 0)
        return 0;
    int narrowed = 0;
    const auto narrow = [&narrowed](const QByteArray &name) {
        struct stat entry = {};
        // Links are left as they are: chmod would change what they point to.
        if (::lstat(name.constData(), &entry) != 0 || S_ISLNK(entry.st_mode) ||
            (entry.st_mode & (S_IRWXG | S_IRWXO)) == 0)
            return;
        if (::chmod(name.constData(), entry.st_mode & 07700 & ~(S_ISUID | S_ISGID)) == 0)
            ++narrowed;
    };
    narrow(top);
    QDirIterator it(path, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        narrow(QFile::encodeName(it.next()));
    return narrowed;
}

void AppHelper::makeAppDataDir(const QString &relativePath)
{
    makeDirIfMissing(GetAppDataPath() + relativePath);
}

bool AppHelper::removeDir(const QString &path, const QString &excludedNames)
{
    const QFileInfo folderInfo(path);
    if (!folderInfo.isDir() || folderInfo.isSymLink())
        return true;

    QString folder = QDir::toNativeSeparators(path);
    if (!folder.endsWith(QDir::separator()))
        folder += QDir::separator();
    const QStringList excluded = excludedNames.split(QLatin1Char(','));

    bool ok = true;
    QDir dir(folder);
    const QFileInfoList entries = dir.entryInfoList(AppHelperFiles::removalFilter);
    for (const QFileInfo &entry : entries) {
        if (excluded.contains(entry.fileName()))
            continue;
        const QString entryPath = entry.absoluteFilePath();
        if (entry.isSymLink() || !entry.isDir()) {
            // A link is removed itself; its target is never touched.
            if (!entry.isSymLink())
                QFile::setPermissions(entryPath, QFile::permissions(entryPath) | QFile::WriteOwner);
            if (!QFile::remove(entryPath)) {
                QLOG_DEBUG() << "can't remove : " << entryPath;
                ok = false;
            }
        } else {
            // Entries of a folder can only go when the folder itself is writable.
            QFile::setPermissions(entryPath, QFile::permissions(entryPath) | QFile::ReadOwner |
                                                 QFile::WriteOwner | QFile::ExeOwner);
            if (!removeDir(entryPath, excludedNames))
                ok = false;
        }
    }

    if (dir.entryList(AppHelperFiles::removalFilter).isEmpty() && !dir.rmdir(folder))
        ok = false;
    return ok;
}

bool AppHelper::removeAppDataDir(const QString &relativePath, const QString &excludedNames)
{
    const QString path = GetAppDataPath() + relativePath;
    if (!QFileInfo(path).isDir())
        return true;
    return removeDir(path, excludedNames);
}

bool AppHelper::removeFile(const QString &path)
{
    return QFile::remove(path);
}

QString AppHelper::scratchFileFor(const QString &path)
{
    const QFileInfo info(path);
    return info.path() + QStringLiteral("/.") + info.fileName() + QLatin1Char('.') +
           QUuid::createUuid().toString(QUuid::Id128).left(12) + QStringLiteral(".saving");
}

QString AppHelper::renameToNewFile(const QString &from, const QString &path)
{
    const QFileInfo info(path);
    const QString folder = info.path() + QLatin1Char('/');
    const QString base = info.completeBaseName();
    const QString extension = info.suffix().isEmpty() ? QString() : QLatin1Char('.') + info.suffix();
    for (int n = 1;; ++n) {
        const QString candidate =
            n == 1 ? path : folder + base + QLatin1Char('-') + QString::number(n) + extension;
        // QFile::rename never replaces its target (an atomic no-replace rename on Linux).
        QFile file(from);
        if (file.rename(candidate))
            return candidate;
        const QFileInfo held(candidate);
        if (!held.isSymLink() && (!held.exists() || held.isDir())) {
            QLOG_WARN() << "renameToNewFile: cannot move" << from << "to" << candidate << file.errorString();
            QFile::remove(from);
            return QString();
        }
    }
}

bool AppHelper::writeFile(const QString &path, const QByteArray &bytes, QFileDevice::Permissions permissions)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text)) {
        QLOG_WARN() << "writeFile: cannot open" << path << file.errorString();
        return false;
    }
    if (permissions && !file.setPermissions(permissions)) {
        QLOG_WARN() << "writeFile: cannot restrict" << path << file.errorString();
        file.cancelWriting();
        return false;
    }
    if (file.write(bytes) != bytes.size()) {
        QLOG_WARN() << "writeFile: cannot write" << path << file.errorString();
        file.cancelWriting();
        return false;
    }
    if (!file.commit()) {
        QLOG_WARN() << "writeFile: cannot save" << path << file.errorString();
        return false;
    }
    return true;
}
