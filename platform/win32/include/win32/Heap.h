#pragma once
// The process's heap.

namespace bv::process {

// Gives the main thread's heap a reserve of address space marked for large pages (2 MB
// where the system offers them), so that what the program allocates next is faulted in
// a large page at a time instead of 4 KB at a time. Where a first touch of a page is
// dear (virtual machines especially), those faults are a good part of a start-up.
// Large blocks then come from the heap too (below 32 MB, the ceiling glibc's own
// adaptive threshold reaches), and its free top is kept up to 64 MB, so a block that is
// freed and made again is not faulted in afresh. Every thread allocates from that one
// heap. Call it first thing in main, before any thread starts. Harmless where large
// pages are off.
void ReserveHeapInLargePages();

}  // namespace bv::process
