#pragma once

#include <QtGlobal>

namespace KelvarinTest {

// Bytes currently allocated on the heap by this process (live allocations only; memory that the
// allocator or a sanitizer keeps in reserve is not counted). For loose "does not grow with the
// input size" checks.
qint64 liveHeapBytes();

} // namespace KelvarinTest
