// The resident heap: one allocator over the part of the resident data area
// between the globals and the private stack. The same code runs on both targets.
//
// Blocks are taken from the top of the heap or from the list of released
// blocks. A released block at the top lowers the top again (and with it every
// released block that then lies at the top), so a request that releases all it
// took leaves the heap as it found it.
#pragma once
#include <stdint.h>

namespace heap {

void initialize(uint8_t* begin, uint8_t* end);

// A block of at least size bytes, 4-byte aligned, or null when none is left.
void* allocate(uint16_t size);

// Gives a block back. Releasing null does nothing; releasing anything that is
// not a live block changes nothing and is counted in releaseErrors().
void release(void* block);

// Forgets every released block that did not merge back into the top; later
// allocations come from the top only.
void emptyFreeList();

// Bookkeeping for tests and diagnostics.
uint16_t liveBlockCount();
uint16_t releaseErrorCount();
uint16_t bytesAboveBase();      // distance from the heap's start to its top
uint16_t peakBytesAboveBase();  // the highest the top has been since initialize

}  // namespace heap
