#include <malloc.h>

#include "program.h"

#if defined(__SANITIZE_ADDRESS__)
// The sanitized build of the tests: the caches that the toolkit keeps for
// the life of a process run with --display are no leak of the host's.
#include <winsi/leak_suppressions.h>
#endif

int main(int argc, char** argv) {
    // The host reads and writes one document after another, and qpdf holds
    // each stream it writes in a buffer that grows by doubling. By default
    // glibc gives such memory back at every free (a block above the dynamic
    // threshold is a mapping of its own; the top of the heap is trimmed past
    // 128 KB), so the next buffer faults all its pages in again: a third of
    // a linearized write went to page faults. Blocks up to 32 MB now come
    // from the heap and up to 128 MB of it stays free for the next document;
    // the peak grows by a few megabytes (a buffer the heap cannot give back
    // in place), the time of a write by up to a half.
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 128 << 20);
    return host::runProgram(argc, argv);
}
