#include "HeapProbe.h"

#if defined(__SANITIZE_ADDRESS__)
#define KELVARIN_HEAP_PROBE_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KELVARIN_HEAP_PROBE_ASAN 1
#endif
#endif

#ifdef KELVARIN_HEAP_PROBE_ASAN
#include <cstddef>
// From the sanitizer runtime's allocator interface (GCC ships no header for it).
extern "C" size_t __sanitizer_get_current_allocated_bytes(void);
#else
#include <malloc.h>
#endif

namespace KelvarinTest {

qint64 liveHeapBytes()
{
#ifdef KELVARIN_HEAP_PROBE_ASAN
    return qint64(__sanitizer_get_current_allocated_bytes());
#else
    const struct mallinfo2 info = mallinfo2();
    return qint64(info.uordblks) + qint64(info.hblkhd);
#endif
}

} // namespace KelvarinTest
