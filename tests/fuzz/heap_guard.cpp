// In the sanitizer build the driver's heap lies inside the simulated
// memory, one host allocation in which AddressSanitizer sees no block ends,
// so a read past a node buffer would go unnoticed. The fuzz target is linked
// with --wrap for heap::allocate and heap::release, which puts these two in
// front of them: every block is taken with a guard zone behind it, and all
// of the heap area but the bytes of live blocks is poisoned between calls.
// A read or write past a buffer's end, before its start or into a released
// block is then reported like any other. The heap's own code runs with the
// area unpoisoned.
#include <sanitizer/asan_interface.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "platform/platform.h"

extern "C" void* __real__ZN4heap8allocateEt(uint16_t size);
extern "C" void __real__ZN4heap7releaseEPv(void* block);

namespace {

constexpr uint32_t guardBytes = 32;

struct LiveBlock {
    void* body;
    uint16_t size;
};

std::vector<LiveBlock>& liveBlocks()
{
    static std::vector<LiveBlock> blocks;
    return blocks;
}

size_t heapAreaSize() { return static_cast<size_t>(platform::heapAreaEnd() - platform::heapAreaBegin()); }

// The runtime's own calls, not the macros: this file need not be compiled
// with the sanitizer itself (in a build where only the core is).
void unpoisonHeapArea() { __asan_unpoison_memory_region(platform::heapAreaBegin(), heapAreaSize()); }

void poisonAllButLiveBlocks()
{
    __asan_poison_memory_region(platform::heapAreaBegin(), heapAreaSize());
    for (const LiveBlock& block : liveBlocks()) __asan_unpoison_memory_region(block.body, block.size);
}

void forget(void* body)
{
    std::vector<LiveBlock>& blocks = liveBlocks();
    blocks.erase(std::remove_if(blocks.begin(), blocks.end(), [body](const LiveBlock& b) { return b.body == body; }),
                 blocks.end());
}

}  // namespace

extern "C" void* __wrap__ZN4heap8allocateEt(uint16_t size)
{
    unpoisonHeapArea();
    const uint32_t withGuard = size + guardBytes;
    void* body = __real__ZN4heap8allocateEt(static_cast<uint16_t>(withGuard <= 0xFFFFu ? withGuard : size));
    if (body != nullptr) {
        forget(body);  // a block of an earlier execution's heap at the same place
        liveBlocks().push_back(LiveBlock{body, size});
    }
    poisonAllButLiveBlocks();
    return body;
}

extern "C" void __wrap__ZN4heap7releaseEPv(void* block)
{
    unpoisonHeapArea();
    __real__ZN4heap7releaseEPv(block);
    forget(block);
    poisonAllButLiveBlocks();
}
