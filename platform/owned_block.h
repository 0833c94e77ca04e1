// A heap block with one owner at a time: released when its owner goes out of
// scope, handed on only by moving. In place of a raw pointer that a caller
// must remember to give back with heap::release on every path.
//
//   OwnedBlock<DirectoryNode> node(loadDirectoryNode(location, sector));
//   if (!node) return nullptr;
//   ... node->... ; the block goes back when node goes out of scope
//
// Not for globals: a global's destructor would run only at program exit,
// which the resident part never reaches.
#pragma once
#include "platform/heap.h"

template <typename T>
class OwnedBlock {
public:
    OwnedBlock() = default;
    explicit OwnedBlock(T* block) : block_(block) {}
    OwnedBlock(OwnedBlock&& other) : block_(other.disown()) {}
    OwnedBlock& operator=(OwnedBlock&& other)
    {
        if (this != &other) reset(other.disown());
        return *this;
    }
    OwnedBlock(const OwnedBlock&) = delete;
    OwnedBlock& operator=(const OwnedBlock&) = delete;
    ~OwnedBlock() { heap::release(block_); }

    // A new block of size bytes; empty when the heap has none.
    static OwnedBlock allocate(uint16_t size) { return OwnedBlock(static_cast<T*>(heap::allocate(size))); }

    T* get() const { return block_; }
    T* operator->() const { return block_; }
    T& operator*() const { return *block_; }
    explicit operator bool() const { return block_ != nullptr; }

    // Releases the block held (if any) and holds block instead.
    void reset(T* block = nullptr)
    {
        if (block == block_) return;
        heap::release(block_);
        block_ = block;
    }
    // Gives up the block without releasing it: the caller owns it now.
    T* disown()
    {
        T* block = block_;
        block_ = nullptr;
        return block;
    }

private:
    T* block_ = nullptr;
};
