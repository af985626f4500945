// The hand-over to the updater Revamo and the local upgrade service.
#include "util/UpgradeHelper.h"

#include "QsLog.h"
#include "SingleInstance.h"
#include "device/DeviceTexts.h"
#include "qui/Toast.h"
#include "util/DetachedProcess.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>
#include <QMutex>
#include <QProcess>
#include <QSaveFile>
#include <QTimer>

namespace {

QMutex updaterMutex;

QString &updaterOverride()
{
    static QString path;
    return path;
}

// Marks the record so that this program hands the package over only once; false when there is
// no record or the mark could not be written.
bool markHandedOver()
{
    const QString path = UpgradeHelper::upgradePackageRecordPath();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QJsonObject record = QJsonDocument::fromJson(file.readAll()).object();
    file.close();
    if (record.isEmpty())
        return false;
    record.insert(QStringLiteral("handed_over"), true);
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly) ||
        out.write(QJsonDocument(record).toJson(QJsonDocument::Indented)) < 0 || !out.commit()) {
        QLOG_WARN() << "Failed to mark the upgrade package as handed over:" << path;
        return false;
    }
    return true;
}

} // namespace

QString UpgradeHelper::updaterPath()
{
    {
        QMutexLocker lock(&updaterMutex);
        if (!updaterOverride().isEmpty())
            return updaterOverride();
    }
#ifdef Q_OS_WIN
    return QCoreApplication::applicationDirPath() + QStringLiteral("/Revamo.exe");
#else
    return QCoreApplication::applicationDirPath() + QStringLiteral("/Revamo");
#endif
}

void UpgradeHelper::setUpdaterPath(const QString &path)
{
    QMutexLocker lock(&updaterMutex);
    updaterOverride() = path;
}

bool UpgradeHelper::startLocalUpdate()
{
    // By its full path: a bare name would run whatever the search path finds first.
    const QString program = updaterPath();
    // Marked first: an updater that does not start is not tried again at every start.
    const bool marked = markHandedOver();
    // A missing updater is known without starting a process.
    const QFileInfo updater(program);
    if (!updater.isFile() || !updater.isExecutable() ||
        !DetachedProcess::start(
            program, {QStringLiteral("do_local_update"), QCoreApplication::applicationFilePath()})) {
        QLOG_WARN() << "Failed to start the updater" << program;
        // A record that could not be marked goes: the next start must not end on it again.
        const QString record = upgradePackageRecordPath();
        if (!marked && QFileInfo::exists(record)) {
            if (QFile::remove(record))
                QLOG_WARN() << "Upgrade package record removed:" << record;
            else
                QLOG_WARN() << "Failed to remove the upgrade package record:" << record;
        }
        return false;
    }
    QTimer::singleShot(500, QCoreApplication::instance(), &QCoreApplication::quit);
    return true;
}

void UpgradeHelper::tipUpdateNotInstalled()
{
    Toast::showTip(1, TNotify::tr("更新未能安装：更新程序无法启动"), 5000);
}

void UpgradeHelper::startUpgradeProgram()
{
    static QProcess *process = nullptr;
    if (!process)
        process = new QProcess(this);
    process->start(updaterPath(), QStringList(), QIODevice::ReadWrite);
    if (process->waitForStarted(30000))
        QLOG_DEBUG() << "Upgrade program started. checking update ...";
    else
        QLOG_WARN() << "Failed to start upgrade program.";
}

QString UpgradeHelper::serviceName()
{
    // A bare name would be a socket in /tmp, which any user may create first.
    const QString folder = SingleInstanceGuard::runtimeFolder();
    return folder.isEmpty() ? QString() : folder + QStringLiteral("/pemor.ai.upgradeservice");
}

bool UpgradeHelper::sendServiceCommand(const QString &command, const QJsonValue &params, int timeoutMs)
{
    const QString name = serviceName();
    if (name.isEmpty()) {
        QLOG_WARN() << "Upgrade service: no private runtime folder for its socket";
        return false;
    }
    QLocalSocket socket;
    socket.connectToServer(name, QIODevice::ReadWrite);
    if (!socket.waitForConnected(timeoutMs))
        return false;
    QJsonObject message;
    message.insert(QStringLiteral("command"), command);
    message.insert(QStringLiteral("params"), params);
    socket.write(QJsonDocument(message).toJson(QJsonDocument::Indented));
    bool written = true;
    while (written && socket.bytesToWrite() > 0)
        written = socket.waitForBytesWritten(timeoutMs);
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState)
        socket.waitForDisconnected(timeoutMs);
    return written;
}

bool UpgradeHelper::sendQuitToUpgradeService(int timeoutMs)
{
    return sendServiceCommand(QStringLiteral("quit"), QJsonObject(), timeoutMs);
}
