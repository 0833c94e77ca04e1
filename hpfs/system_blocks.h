// The blocks a mount reads: the three at the head of every HPFS volume, the
// boot block (sector 0), the superblock (16) and the spare block (17), and
// the code page directory and data sector the spare block leads to. Laid
// over the sectors read, like the node records; fields the driver never
// reads are filler.
#pragma once
#include <stdint.h>

#include "disk/disk.h"

constexpr VolumeSector bootBlockSector() { return VolumeSector::at(0); }
constexpr VolumeSector superblockSector() { return VolumeSector::at(16); }
constexpr VolumeSector spareBlockSector() { return VolumeSector::at(17); }

constexpr uint16_t bootBlockSignature = 0xAA55;
constexpr uint8_t extendedBootSignature = 0x28;
constexpr uint32_t superblockSignature = 0xF995E849u;
constexpr uint32_t spareBlockSignature = 0xF9911849u;

constexpr uint16_t labelNameBytes = 8;
constexpr uint16_t labelExtensionBytes = 3;

struct __attribute__((packed)) BootBlock {
    uint8_t unread1[11];
    uint16_t bytesPerSector;
    uint8_t unread2[25];
    uint8_t extendedSignature;
    uint8_t unread3[4];
    uint8_t labelName[labelNameBytes];
    uint8_t labelExtension[labelExtensionBytes];
    char fileSystemType[8];  // "HPFS    "
    uint8_t unread4[448];
    uint16_t signature;
};
static_assert(sizeof(BootBlock) == 512, "BootBlock layout");
static_assert(__builtin_offsetof(BootBlock, bytesPerSector) == 11 &&
                  __builtin_offsetof(BootBlock, extendedSignature) == 38 &&
                  __builtin_offsetof(BootBlock, labelName) == 43 &&
                  __builtin_offsetof(BootBlock, labelExtension) == 51 &&
                  __builtin_offsetof(BootBlock, fileSystemType) == 54 &&
                  __builtin_offsetof(BootBlock, signature) == 510,
              "BootBlock layout");

// The words reservedWord1 and reservedWord3, lastOptimized, volumeName and
// reserved are zero on every sound volume.
struct __attribute__((packed)) Superblock {
    uint32_t signature;
    uint8_t unread1[8];
    VolumeSector rootFileNode;
    SectorCount sectorCount;
    uint8_t unread2[4];
    VolumeSector bitmapList;
    uint32_t reservedWord1;
    uint8_t unread3[4];
    uint32_t reservedWord3;
    uint8_t unread4[4];
    uint32_t lastOptimized;
    uint8_t unread5[16];
    uint8_t volumeName[32];
    uint8_t unread6[4];
    uint8_t reserved[412];
};
static_assert(sizeof(Superblock) == 512, "Superblock layout");
static_assert(__builtin_offsetof(Superblock, rootFileNode) == 12 && __builtin_offsetof(Superblock, sectorCount) == 16 &&
                  __builtin_offsetof(Superblock, bitmapList) == 24 &&
                  __builtin_offsetof(Superblock, reservedWord1) == 28 &&
                  __builtin_offsetof(Superblock, reservedWord3) == 36 &&
                  __builtin_offsetof(Superblock, lastOptimized) == 44 &&
                  __builtin_offsetof(Superblock, volumeName) == 64 && __builtin_offsetof(Superblock, reserved) == 100,
              "Superblock layout");

struct __attribute__((packed)) SpareBlock {
    uint32_t signature;
    uint8_t unread1[4];
    uint32_t statusFlags;  // nonzero: the volume was not stopped cleanly
    uint8_t unread2[4];
    uint32_t hotfixesInUse;
    uint8_t unread3[4];
    uint32_t directoryNodesFree;
    uint32_t directoryNodes;  // the spare DirectoryNodes the block offers
    VolumeSector codePageDirectory;
    uint8_t unread4[476];
};
static_assert(sizeof(SpareBlock) == 512, "SpareBlock layout");
static_assert(__builtin_offsetof(SpareBlock, statusFlags) == 8 && __builtin_offsetof(SpareBlock, hotfixesInUse) == 16 &&
                  __builtin_offsetof(SpareBlock, directoryNodesFree) == 24 &&
                  __builtin_offsetof(SpareBlock, directoryNodes) == 28 &&
                  __builtin_offsetof(SpareBlock, codePageDirectory) == 32,
              "SpareBlock layout");

constexpr uint32_t codePageDirectorySignature = 0x494521F7u;
constexpr uint32_t codePageDataSignature = 0x894521F7u;
constexpr uint16_t codePageTablesPerSector = 3;

// The count of code pages, then an entry per code page from offset 16; only
// the first entry is read: its code page number, the sector of its data and
// the index of its table in that sector.
struct __attribute__((packed)) CodePageDirectory {
    uint32_t signature;
    uint32_t count;
    uint8_t unread1[10];
    uint16_t firstCodePage;
    uint8_t unread2[4];
    VolumeSector firstDataSector;
    uint16_t firstTableIndex;
    uint8_t unread3[482];
};
static_assert(sizeof(CodePageDirectory) == 512, "CodePageDirectory layout");
static_assert(__builtin_offsetof(CodePageDirectory, count) == 4 &&
                  __builtin_offsetof(CodePageDirectory, firstCodePage) == 18 &&
                  __builtin_offsetof(CodePageDirectory, firstDataSector) == 24 &&
                  __builtin_offsetof(CodePageDirectory, firstTableIndex) == 28,
              "CodePageDirectory layout");

// Up to three tables, each at the offset its word gives: three words, then
// the 128 upper-case bytes for 80h to FFh.
struct __attribute__((packed)) CodePageData {
    uint32_t signature;
    uint8_t unread[16];
    uint16_t tableOffsets[codePageTablesPerSector];
    uint8_t tables[486];
};
static_assert(sizeof(CodePageData) == 512, "CodePageData layout");
static_assert(__builtin_offsetof(CodePageData, tableOffsets) == 20, "CodePageData layout");
constexpr uint16_t codePageTableHeaderBytes = 6;
