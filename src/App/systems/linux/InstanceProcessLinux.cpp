// Earlier instances on Linux, told apart through /proc: the owner of the process folder and the
// program file behind its "exe" link. Qt's shared memory is a System V segment here, keyed by
// ftok on its native key file, and it outlives its processes unless someone removes it.
#include "systems/InstanceProcess.h"

#include <QFile>
#include <QFileInfo>
#include <QSharedMemory>

#include <csignal>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <sys/stat.h>
#include <unistd.h>

namespace InstanceProcessLinux {

// The program file of a process; a file replaced on disk since it started keeps its path.
QString programFile(const QString &processFolder)
{
    QString target = QFile::symLinkTarget(processFolder + QStringLiteral("/exe"));
    static const QString deleted = QStringLiteral(" (deleted)");
    if (target.endsWith(deleted))
        target.chop(deleted.size());
    return target;
}

// A process that has ended but was not yet collected by its parent.
bool isZombie(const QString &processFolder)
{
    QFile stat(processFolder + QStringLiteral("/stat"));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray line = stat.readAll();
    const int nameEnd = line.lastIndexOf(')');
    return nameEnd >= 0 && line.mid(nameEnd + 2, 1) == "Z";
}

} // namespace InstanceProcessLinux

namespace InstanceProcess {

qint64 currentId()
{
    return qint64(getpid());
}

Kind identify(qint64 processId)
{
    if (processId <= 0 || processId == currentId())
        return Kind::Gone;
    const QString folder = QStringLiteral("/proc/%1").arg(processId);
    struct stat info
    {
    };
    if (::stat(QFile::encodeName(folder).constData(), &info) != 0)
        return Kind::Gone;
    // The id was recorded by this user; another user's process has merely taken it over.
    if (info.st_uid != geteuid() || InstanceProcessLinux::isZombie(folder))
        return Kind::Gone;
    const QString own = InstanceProcessLinux::programFile(QStringLiteral("/proc/self"));
    const QString other = InstanceProcessLinux::programFile(folder);
    if (!own.isEmpty() && other == own)
        return Kind::OwnInstance;
    // Unreadable, or a program of the same name elsewhere: possibly another copy, never ended.
    if (other.isEmpty() || QFileInfo(other).fileName() == QFileInfo(own).fileName())
        return Kind::Foreign;
    return Kind::Gone;
}

bool terminate(qint64 processId)
{
    if (processId <= 0 || processId == currentId())
        return false;
    return ::kill(pid_t(processId), SIGKILL) == 0;
}

int segmentHolders(const QSharedMemory &memory)
{
    if (!memory.isAttached())
        return -1;
    const key_t key = ftok(QFile::encodeName(memory.nativeKey()).constData(), 'Q');
    if (key == -1)
        return -1;
    const int id = shmget(key, 0, 0);
    struct shmid_ds info
    {
    };
    if (id == -1 || shmctl(id, IPC_STAT, &info) != 0)
        return -1;
    return int(info.shm_nattch);
}

} // namespace InstanceProcess
