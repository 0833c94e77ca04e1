// A heap block with one owner at a time: released when its owner goes out of
// scope, handed on only by moving. In place of a raw pointer that a caller
// must remember to give back with heap::release on every path.
//
//   OwnedBlock<DirectoryNode> node(loadDirectoryNode(location, sector));
//   if (!node) return nullptr;
//   ... node->... ; the block goes back when node goes out of scope
//
// OwnedBlock<void> holds a block of no one type (a result buffer that is
// sometimes a node, sometimes a made-up entry); it has no operator* or ->.
//
// In the 16-bit build the handle is one pointer and its members are inlined
// to what the hand-written code was: the destructor is one release call
// (releasing null does nothing, so it tests nothing), and a reset or a move
// onto a live owner one call of heap::replaceHeld.
//
// Not for globals: a global's destructor would run only at program exit,
// which the resident part never reaches.
#pragma once
#include "platform/heap.h"

namespace heap {

// Releases the block held in slot, unless it is block, and leaves block
// there: OwnedBlock's reset and move, out of line so that each costs one
// call. It lives outside the heap's own file and reaches the heap through
// heap::release, as every other caller does.
void replaceHeld(void*& slot, void* block);

}  // namespace heap

#define OWNED_BLOCK_INLINE inline __attribute__((always_inline))

template <typename T>
class OwnedBlock {
public:
    OwnedBlock() = default;
    OWNED_BLOCK_INLINE explicit OwnedBlock(T* block) : block_(block) {}
    OWNED_BLOCK_INLINE OwnedBlock(OwnedBlock&& other) noexcept : block_(other.disown()) {}
    // The block is taken out of other before the held one goes back, so a
    // move onto itself keeps its block.
    OWNED_BLOCK_INLINE OwnedBlock& operator=(OwnedBlock&& other) noexcept
    {
        heap::replaceHeld(block_, other.disown());
        return *this;
    }
    OwnedBlock(const OwnedBlock&) = delete;
    OwnedBlock& operator=(const OwnedBlock&) = delete;
    // Where the compiler knows the owner is empty (it was disowned or moved
    // from) the release is left out; elsewhere it is one call, no test.
    OWNED_BLOCK_INLINE ~OwnedBlock()
    {
        if (__builtin_constant_p(block_ == nullptr) && block_ == nullptr) return;
        heap::release(block_);
    }

    // A new block of size bytes; empty when the heap has none.
    OWNED_BLOCK_INLINE static OwnedBlock allocate(uint16_t size)
    {
        return OwnedBlock(static_cast<T*>(heap::allocate(size)));
    }

    OWNED_BLOCK_INLINE T* get() const { return static_cast<T*>(block_); }
    template <typename U = T>
    OWNED_BLOCK_INLINE U* operator->() const
    {
        return get();
    }
    template <typename U = T>
    OWNED_BLOCK_INLINE U& operator*() const
    {
        return *get();
    }
    OWNED_BLOCK_INLINE explicit operator bool() const { return block_ != nullptr; }

    // Releases the block held (if any) and holds block instead (nothing by
    // default); the block already held is kept.
    OWNED_BLOCK_INLINE void reset(T* block = nullptr) { heap::replaceHeld(block_, block); }
    // Gives up the block without releasing it: the caller owns it now.
    OWNED_BLOCK_INLINE T* disown()
    {
        T* block = get();
        block_ = nullptr;
        return block;
    }

private:
    void* block_ = nullptr;  // untyped, so that replaceHeld serves every T
};

#undef OWNED_BLOCK_INLINE
