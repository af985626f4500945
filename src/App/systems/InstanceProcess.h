#pragma once

#include <QString>

class QSharedMemory;

// The processes of earlier instances of this program, as far as the single-instance guard
// may deal with them.
namespace InstanceProcess {

enum class Kind
{
    // No such process, or one of an unrelated program that took over the id.
    Gone,
    // This very program file, run by the same user: an instance this process may end.
    OwnInstance,
    // A process that may be another copy of the program but cannot be claimed as ours.
    Foreign,
};

qint64 currentId();
Kind identify(qint64 processId);
// Ends the process at once; true when it could be signalled.
bool terminate(qint64 processId);

// How many processes hold the attached segment, this one included; -1 when unknown. A segment
// that outlived the process that made it is held by nobody else.
int segmentHolders(const QSharedMemory &memory);

} // namespace InstanceProcess
