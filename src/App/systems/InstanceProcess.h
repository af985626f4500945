#pragma once

#include <QtGlobal>

class QSharedMemory;

// The processes of instances of this program, as far as the single-instance guard deals with them.
namespace InstanceProcess {

qint64 currentId();

// How many processes hold the attached segment, this one included; -1 when unknown. A segment
// that outlived the process that made it is held by nobody else.
int segmentHolders(const QSharedMemory &memory);

// Removes the attached segment once its holders detach, and frees its key at once; the key file
// stays, so a segment made next under the same native key gets the same key. False when the
// segment cannot be removed.
bool releaseSegment(const QSharedMemory &memory);

} // namespace InstanceProcess
