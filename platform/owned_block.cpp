/*
 * Replaces the block held in a slot, releasing the old one unless both are the same.
 */
#include "platform/owned_block.h"

namespace heap {

void replaceHeld(void*& slot, void* block)
{
    if (block == slot) return;
    release(slot);
    slot = block;
}

}  // namespace heap
