#include "platform/heap.h"
#include "platform/resident.h"

namespace heap {
namespace {

constexpr uint16_t liveTag = 0xA11Cu;
constexpr uint16_t freeTag = 0xF4EEu;
constexpr uint16_t noBlock = 0xFFFFu;

// Every block starts with this header; the caller's bytes follow it.
struct BlockHeader {
    uint16_t size;  // header included, a multiple of 4
    uint16_t tag;
};
constexpr uint16_t headerSize = sizeof(BlockHeader);
constexpr uint16_t smallestBlock = 8;

struct HeapState {
    uint8_t* base;
    uint16_t capacity;  // bytes from base to the end of the area
    uint16_t top;       // offset of the first byte never handed out
    uint16_t peakTop;   // the highest top so far
    uint16_t freeList;  // offset of the first released block, or noBlock
    uint16_t liveBlocks;
    uint16_t releaseErrors;
};

RESIDENT HeapState state;

BlockHeader* headerAt(uint16_t offset) { return reinterpret_cast<BlockHeader*>(state.base + offset); }

// A released block keeps the offset of the next released block in its body.
uint16_t& nextFreeOf(uint16_t offset) { return *reinterpret_cast<uint16_t*>(state.base + offset + headerSize); }

uint16_t roundedBlockSize(uint16_t size)
{
    uint32_t total = (static_cast<uint32_t>(size) + headerSize + 3u) & ~3u;
    if (total < smallestBlock) total = smallestBlock;
    return total > 0xFFF0u ? 0 : static_cast<uint16_t>(total);
}

void* handOut(uint16_t offset)
{
    headerAt(offset)->tag = liveTag;
    ++state.liveBlocks;
    return state.base + offset + headerSize;
}

// First fit among the released blocks; splits off what is left when it can
// stand as a block of its own.
void* takeFromFreeList(uint16_t size)
{
    uint16_t* link = &state.freeList;
    while (*link != noBlock) {
        uint16_t offset = *link;
        BlockHeader* block = headerAt(offset);
        if (block->size >= size) {
            *link = nextFreeOf(offset);
            uint16_t rest = block->size - size;
            if (rest >= smallestBlock) {
                block->size = size;
                uint16_t restOffset = offset + size;
                headerAt(restOffset)->size = rest;
                headerAt(restOffset)->tag = freeTag;
                nextFreeOf(restOffset) = state.freeList;
                state.freeList = restOffset;
            }
            return handOut(offset);
        }
        link = &nextFreeOf(offset);
    }
    return nullptr;
}

// Lowers the top past every released block that ends exactly at it.
void shrinkTop()
{
    bool lowered = true;
    while (lowered) {
        lowered = false;
        for (uint16_t* link = &state.freeList; *link != noBlock; link = &nextFreeOf(*link)) {
            uint16_t offset = *link;
            if (offset + headerAt(offset)->size == state.top) {
                *link = nextFreeOf(offset);
                state.top = offset;
                lowered = true;
                break;
            }
        }
    }
}

}  // namespace

INSTALL_ONLY void initialize(uint8_t* begin, uint8_t* end)
{
    uintptr_t aligned = (reinterpret_cast<uintptr_t>(begin) + 3u) & ~static_cast<uintptr_t>(3u);
    state.base = reinterpret_cast<uint8_t*>(aligned);
    uintptr_t span = reinterpret_cast<uintptr_t>(end) > aligned ? reinterpret_cast<uintptr_t>(end) - aligned : 0;
    state.capacity = span > 0xFFF0u ? 0xFFF0u : static_cast<uint16_t>(span & ~static_cast<uintptr_t>(3u));
    state.top = 0;
    state.peakTop = 0;
    state.freeList = noBlock;
    state.liveBlocks = 0;
    state.releaseErrors = 0;
}

void* allocate(uint16_t size)
{
    uint16_t blockSize = roundedBlockSize(size);
    if (blockSize == 0 || state.base == nullptr) return nullptr;
    if (void* reused = takeFromFreeList(blockSize)) return reused;
    if (state.capacity - state.top < blockSize) return nullptr;
    uint16_t offset = state.top;
    headerAt(offset)->size = blockSize;
    state.top += blockSize;
    if (state.top > state.peakTop) state.peakTop = state.top;
    return handOut(offset);
}

void release(void* block)
{
    if (block == nullptr) return;
    uint8_t* bytes = static_cast<uint8_t*>(block);
    if (state.base == nullptr || bytes < state.base + headerSize || bytes >= state.base + state.top) {
        ++state.releaseErrors;
        return;
    }
    uint16_t offset = static_cast<uint16_t>(bytes - state.base - headerSize);
    BlockHeader* header = headerAt(offset);
    if ((offset & 3u) != 0 || header->tag != liveTag) {
        ++state.releaseErrors;
        return;
    }
    header->tag = freeTag;
    --state.liveBlocks;
    if (offset + header->size == state.top) {
        state.top = offset;
        shrinkTop();
    } else {
        nextFreeOf(offset) = state.freeList;
        state.freeList = offset;
    }
}

void emptyFreeList() { state.freeList = noBlock; }

uint16_t liveBlockCount() { return state.liveBlocks; }
uint16_t releaseErrorCount() { return state.releaseErrors; }
uint16_t bytesAboveBase() { return state.top; }
uint16_t peakBytesAboveBase() { return state.peakTop; }

}  // namespace heap
