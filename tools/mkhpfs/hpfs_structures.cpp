/*
 * Lays out the fixed blocks and the nodes of an HPFS volume as bytes in buffers the caller
 * provides. Nothing here touches the disk or chooses a sector: the caller has placed everything
 * beforehand, passes the sector numbers in and writes the buffers out. Bytes a function does not
 * set keep what the buffer held, so a reused buffer has to be cleared first. Lists or entries too
 * long for their block throw std::logic_error.
 */
#include "mkhpfs/hpfs_structures.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "mkhpfs/directory_tree.h"
#include "mkhpfs/extended_attributes.h"
#include "mkhpfs/le_bytes.h"

namespace mkhpfs {

static void putText(uint8_t* at, size_t offset, const std::string& text, size_t width, char pad)
{
    // Longer text is cut and shorter text filled up with pad, so exactly width bytes are written
    // and no terminating zero is added.
    for (size_t i = 0; i < width; ++i) at[offset + i] = static_cast<uint8_t>(i < text.size() ? text[i] : pad);
}

void writeBootBlock(uint8_t* s, const BootBlockInfo& info)
{
    static const uint8_t jump[3] = {0xEB, 0x3C, 0x90};
    std::memcpy(s, jump, 3);
    putText(s, 3, "MKHPFS", 8, ' ');  // OEM name
    put16(s, 11, 512);                // bytes per sector
    put8(s, 13, 1);                   // sectors per cluster
    put8(s, 21, 0xF8);                // media: fixed disk
    put16(s, 24, info.sectorsPerTrack);
    put16(s, 26, info.heads);
    put32(s, 28, static_cast<uint32_t>(info.hiddenSectors));
    // The count goes into one of two fields and the other stays zero: 65535 sectors still fit the
    // 16 bits at offset 19, 65536 go to offset 32.
    if (info.sectorCount < 0x10000)
        put16(s, 19, static_cast<uint16_t>(info.sectorCount));
    else
        put32(s, 32, info.sectorCount);
    put8(s, 36, 0x80);  // BIOS drive number
    put8(s, 38, 0x28);  // extended boot record signature
    put32(s, 39, info.serial);
    if (info.label) putText(s, 43, *info.label, 11, ' ');
    putText(s, 54, "HPFS", 8, ' ');
    put16(s, 510, 0xAA55);
}

void writeSuperblock(uint8_t* s, const SuperblockInfo& info)
{
    put32(s, 0, superblockSignature);
    put32(s, 4, superblockSignature2);
    put8(s, 8, 2);  // version
    put8(s, 9, 2);  // functional version: volumes up to 4 GB
    put32(s, 12, info.rootFileNode);
    put32(s, 16, info.sectorCount);
    put32(s, 20, 0);  // bad sectors
    put32(s, 24, info.bitmapList);
    put32(s, 32, info.badBlockList);
    put32(s, 48, info.dirBandSectors);
    put32(s, 52, info.dirBandStart);
    put32(s, 56, info.dirBandStart + info.dirBandSectors - 1);  // last sector of the band
    put32(s, 60, info.dirBandBitmap);
    // 28, 36, 44, 64-95 and 100-511 stay zero: a reader takes anything else
    // there as a sign of trouble.
}

void writeSpareBlock(uint8_t* s, const SpareBlockInfo& info)
{
    // 100 numbers of 4 bytes from offset 108 end at 508, still inside the sector.
    if (info.spareDirNodes.size() > maxSpareDirNodes) throw std::logic_error("too many spare directory nodes");
    auto spareDirNodes = static_cast<uint32_t>(info.spareDirNodes.size());
    put32(s, 0, spareBlockSignature);
    put32(s, 4, spareBlockSignature2);
    put8(s, 8, 0);  // status: clean
    put32(s, 12, info.hotfixList);
    put32(s, 16, 0);                   // hot-fix sectors in use
    put32(s, 20, info.hotfixSectors);  // hot-fix sectors in the list
    put32(s, 24, spareDirNodes);       // spare directory nodes still free
    put32(s, 28, spareDirNodes);       // spare directory nodes
    put32(s, 32, info.codePageDirectory);
    put32(s, 36, 1);  // code pages
    for (uint32_t i = 0; i < spareDirNodes; ++i) put32(s, spareDirNodeListOffset + 4 * i, info.spareDirNodes[i]);
}

void writeHotfixList(uint8_t* list, const std::vector<uint32_t>& spareSectors)
{
    const size_t count = spareSectors.size();
    if (count * 2 * 4 > 4 * sectorBytes) throw std::logic_error("too many hot-fix sectors");
    for (size_t i = 0; i < count; ++i) {
        put32(list, 4 * i, 0);
        // The second half starts right after the first count entries: with 100 spare sectors it
        // begins at byte 400. A reader therefore needs the same count, which writeSpareBlock
        // stores at offset 20.
        put32(list, 4 * (count + i), spareSectors[i]);
    }
}

void writeFileNode(uint8_t* s, const FileNodeInfo& info, const AllocationNodeImage& tree)
{
    put32(s, 0, fileNodeSignature);
    // The length is that of the whole name, though only its first 15 bytes are kept here: a
    // 20-byte name stores 20 and fills bytes 13 to 27, up to the next field. The directory entry
    // holds the full name.
    put8(s, 12, static_cast<uint8_t>(std::min<size_t>(info.name.size(), 255)));
    putText(s, 13, info.name.substr(0, 15), std::min<size_t>(info.name.size(), 15), 0);
    put32(s, 28, info.parentFileNode);
    put32(s, 44, info.eaRunBytes);
    put32(s, 48, info.eaRunSector);  // a run of sectors (bit 1 of byte 54 clear), not an AllocationNode
    put16(s, 52, static_cast<uint16_t>(info.eaInside.size()));
    put8(s, 55, info.isDirectory ? 1 : 0);  // bit 0: the FileNode of a directory
    writeAllocationTree(tree, s + 56, true);
    if (!info.isDirectory) put32(s, 160, info.fileSize);
    put16(s, 184, fileNodeEaOffset);
    if (!info.eaInside.empty())
        std::memcpy(s + fileNodeEaOffset, info.eaInside.data(), std::min<size_t>(info.eaInside.size(), fileNodeEaRoom));
}

void writeAllocationNode(uint8_t* s, const AllocationNodeImage& node)
{
    put32(s, 0, allocationNodeSignature);
    put32(s, 4, node.sector);
    put32(s, 8, node.parentSector);
    writeAllocationTree(node, s + 12, false);
}

// Packs the entries one after another in the order given, each beginning with its own length, so a
// reader gets from one to the next by adding lengths. The caller has to supply the end entry as
// the last one. The offset just past it goes into the node's header and into firstFree.
std::vector<NodeEntryRecord> writeDirectoryNode(uint8_t* n, uint32_t selfSector, uint32_t upSector, bool isRoot,
                                                const std::vector<DirEntryData>& entries, uint16_t& firstFree)
{
    std::vector<NodeEntryRecord> records;
    put32(n, 0, directoryNodeSignature);
    put8(n, 8, isRoot ? 1 : 0);  // bit 0: the directory's root node
    put32(n, 12, upSector);
    put32(n, 16, selfSector);
    uint32_t at = directoryEntriesStart;
    for (const DirEntryData& entry : entries) {
        bool down = (entry.flags & entryDownNode) != 0;
        uint32_t length = directoryEntryLength(entry.name.size(), down);
        if (at + length > directoryNodeBytes) throw std::logic_error("directory node overflow");
        uint8_t* e = n + at;
        put16(e, 0, static_cast<uint16_t>(length));
        put8(e, 2, entry.flags);
        put8(e, 3, entry.attributes);
        put32(e, 4, entry.fileNode);
        put32(e, 8, entry.time);
        put32(e, 12, entry.size);
        put32(e, 16, entry.time);  // last access
        put32(e, 20, entry.time);  // creation
        put32(e, 24, entry.eaBytes);
        put8(e, 30, static_cast<uint8_t>(entry.name.size()));
        std::memcpy(e + 31, entry.name.data(), entry.name.size());
        // The down pointer takes the entry's last 4 bytes, wherever the name ends: in an entry of
        // 40 bytes it lies at 36.
        if (down) put32(e, length - 4, entry.downNode);
        records.push_back({static_cast<uint16_t>(at), static_cast<uint16_t>(length), entry.flags, entry.name,
                           entry.fileNode, down ? entry.downNode : 0});
        at += length;
    }
    firstFree = static_cast<uint16_t>(at);
    put32(n, 4, at);
    return records;
}

}  // namespace mkhpfs
