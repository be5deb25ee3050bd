#pragma once

// How the programs set up the C library's allocator, before any work.
//
// A search on many threads grows and frees large buffers layer after layer. By default glibc
// grows each thread's heap 128 KiB at a time and gives freed memory back at once, and every
// such change of the address space makes the page faults of all other threads wait. So the
// heap grows 64 MiB at a time (address space only: a page takes memory once it is written),
// and what is freed stays for reuse until the program ends. Setting these keeps glibc from
// raising the size from which a block is mapped of its own as the program frees large
// blocks, so that size is set to the highest it would raise it to (32 MiB): a buffer below it
// comes from the heap and reuses freed memory instead of being mapped and unmapped each
// time. Elsewhere this does nothing.

#if defined(__GLIBC__)
#include <malloc.h>

#include <climits>
#endif

namespace tempora::cli {

inline void tuneAllocator() {
#if defined(__GLIBC__)
    mallopt(M_TOP_PAD, 64 << 20);
    mallopt(M_TRIM_THRESHOLD, INT_MAX);
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
#endif
}

}  // namespace tempora::cli
