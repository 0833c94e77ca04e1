/*
 * One counter drives the band: nodes below usedNodes_ are taken, and bitmap() derives its free
 * bits from the same counter, so a bitmap describes only the takeNode() calls made before it.
 */
#include "mkhpfs/dir_band.h"

#include <stdexcept>

namespace mkhpfs {

DirBand::DirBand(uint32_t start, uint32_t sectors) : start_(start), nodeCount_(sectors / directoryNodeSectors)
{
    if (start % directoryNodeSectors != 0 || sectors % directoryNodeSectors != 0 || sectors == 0 ||
        sectors > maxDirBandSectors)
        throw std::logic_error("a directory band of whole, aligned DirectoryNodes, at most 4000h sectors");
}

std::optional<uint32_t> DirBand::takeNode()
{
    if (usedNodes_ == nodeCount_) return std::nullopt;
    return start_ + directoryNodeSectors * usedNodes_++;
}

std::vector<uint8_t> DirBand::bitmap() const
{
    std::vector<uint8_t> bits(directoryNodeSectors * 512, 0);
    // Lowest bit first: node 10 is bit 2 of byte 1.
    for (uint32_t node = usedNodes_; node < nodeCount_; ++node)
        bits[node / 8] = static_cast<uint8_t>(bits[node / 8] | (1u << (node % 8)));
    return bits;
}

}  // namespace mkhpfs
