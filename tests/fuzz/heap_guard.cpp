// In the sanitizer build the driver's heap lies inside the simulated
// memory, one host allocation in which AddressSanitizer sees no block ends,
// so a read past a node buffer would go unnoticed. The fuzz target is linked
// with --wrap for heap::initialize, heap::allocate and heap::release, which
// puts these three in front of them: the heap area starts poisoned, every
// block is taken with a guard zone behind it, and only the bytes a live
// block was asked for are addressable. A read or write past a buffer's end,
// before its start or into a released block is then reported like any other
// (AddressSanitizer sees memory in 8-byte granules: a block that starts 4
// bytes into one leaves the 4 header bytes before it unwatched). The heap's
// own code, which must reach headers and released blocks, is built without
// AddressSanitizer (platform/host/CMakeLists.txt).
#include <cstddef>
#include <cstdint>
#include <map>

extern "C" void __real__ZN4heap10initializeEPhS0_(uint8_t* begin, uint8_t* end);
extern "C" void* __real__ZN4heap8allocateEt(uint16_t size);
extern "C" void __real__ZN4heap7releaseEPv(void* block);
extern "C" void __asan_poison_memory_region(void const volatile* address, size_t size);
extern "C" void __asan_unpoison_memory_region(void const volatile* address, size_t size);

namespace {

constexpr uint32_t guardBytes = 32;

// Live blocks by their first byte, with the size asked for.
std::map<void*, uint16_t>& liveBlocks()
{
    static std::map<void*, uint16_t> blocks;
    return blocks;
}

}  // namespace

extern "C" void __wrap__ZN4heap10initializeEPhS0_(uint8_t* begin, uint8_t* end)
{
    __real__ZN4heap10initializeEPhS0_(begin, end);
    liveBlocks().clear();
    __asan_poison_memory_region(begin, static_cast<size_t>(end - begin));
}

extern "C" void* __wrap__ZN4heap8allocateEt(uint16_t size)
{
    const uint32_t withGuard = size + guardBytes;
    void* body = __real__ZN4heap8allocateEt(static_cast<uint16_t>(withGuard <= 0xFFFFu ? withGuard : size));
    if (body != nullptr) {
        liveBlocks()[body] = size;
        __asan_unpoison_memory_region(body, size);
    }
    return body;
}

extern "C" void __wrap__ZN4heap7releaseEPv(void* block)
{
    __real__ZN4heap7releaseEPv(block);
    auto live = liveBlocks().find(block);
    if (live == liveBlocks().end()) return;
    __asan_poison_memory_region(block, live->second);
    liveBlocks().erase(live);
}
