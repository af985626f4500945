// Qt's shared memory is a System V segment here, keyed by ftok on its native key file, and it
// outlives its processes unless someone removes it.
#include "systems/InstanceProcess.h"

#include <QFile>
#include <QSharedMemory>

#include <sys/ipc.h>
#include <sys/shm.h>
#include <unistd.h>

namespace InstanceProcess {

qint64 currentId()
{
    return qint64(getpid());
}

namespace {

int segmentId(const QSharedMemory &memory)
{
    if (!memory.isAttached())
        return -1;
    const key_t key = ftok(QFile::encodeName(memory.nativeKey()).constData(), 'Q');
    return key == -1 ? -1 : shmget(key, 0, 0);
}

} // namespace

int segmentHolders(const QSharedMemory &memory)
{
    const int id = segmentId(memory);
    struct shmid_ds info
    {
    };
    if (id == -1 || shmctl(id, IPC_STAT, &info) != 0)
        return -1;
    return int(info.shm_nattch);
}

bool releaseSegment(const QSharedMemory &memory)
{
    // A removed segment that is still attached loses its key (it becomes private) at once.
    const int id = segmentId(memory);
    return id != -1 && shmctl(id, IPC_RMID, nullptr) == 0;
}

} // namespace InstanceProcess
