// A file read's mapping step and a node scan written with bare numbers and a
// manual release; typed_numbers.cpp is the same with the value types and
// OwnedBlock. Both are compiled for DOS and their code sizes compared.
#include <stdint.h>

#include "cost_node.h"
#include "platform/heap.h"

struct Run {
    uint32_t fileStart;
    uint32_t length;
    uint32_t diskStart;
};

__attribute__((noinline)) uint32_t mapSector(const Run& run, uint32_t fileSector)
{
    if (fileSector - run.fileStart < run.length) return run.diskStart + (fileSector - run.fileStart);
    return 0xFFFFFFFFu;
}

uint32_t sectorAfter(const Run& run, uint32_t position)
{
    uint32_t sector = mapSector(run, position >> 9);
    if (sector == 0xFFFFFFFFu) return 0;
    return sector + 1;
}

int scanNode(uint32_t sector)
{
    Node* node = loadNode(sector);
    if (node == nullptr) return -1;
    if (node->bytes[0] != 0xAE) {
        heap::release(node);
        return -2;
    }
    int result = useNode(*node);
    heap::release(node);
    return result;
}
