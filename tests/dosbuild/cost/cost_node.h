// The node both cost files scan: loaded elsewhere, so that the compiler
// cannot see through it.
#pragma once
#include <stdint.h>

struct Node {
    uint8_t bytes[2048];
};
Node* loadNode(uint32_t sector);
int useNode(const Node& node);
