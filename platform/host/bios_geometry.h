// How the simulated BIOS names a sector by cylinder, head and sector, and
// which geometry it reports for a disk, as each of the three BIOSes it can
// behave as does (docs/simulated-pc.md has the measured facts):
//   SeaBIOS (QEMU)  checks every address; AH=08h reports one cylinder fewer
//                   than the translated disk has
//   Bochs           checks every address; AH=08h reports every cylinder
//   DOSBox          checks nothing (DH taken whole as the head, any sector
//                   and cylinder); reports the cylinders modulo 1024 and
//                   never translates; has no extended INT 13h
#pragma once
#include <stdint.h>

#include <optional>

namespace sim {

enum class BiosModel { seaBios, bochs, dosBox };

struct DiskGeometry {
    uint16_t sectorsPerTrack;  // 1-63
    uint16_t heads;            // 1-255
};

// A disk's own geometry, as an IDE disk reports it (at most 16 heads).
struct PhysicalGeometry {
    uint32_t cylinders;
    uint16_t heads;
    uint16_t sectorsPerTrack;
};

struct ChsAddress {
    uint16_t cylinder;
    uint16_t head;
    uint16_t sector;  // 1-based
};

// CH, CL and DH as every BIOS here reads them: sector = CL bits 0-5,
// cylinder = CH + (CL bits 6-7) * 256 (10 bits, up to 1023), head = DH whole.
ChsAddress decodeChs(uint8_t ch, uint8_t cl, uint8_t dh);

// (cylinder * heads + head) * sectorsPerTrack + sector - 1, or nothing when the
// sector is 0 or above sectorsPerTrack or the head is not below heads.
std::optional<uint32_t> sectorOf(const DiskGeometry& geometry, const ChsAddress& address);

// The same sum with nothing checked, as DOSBox computes it: a head or sector
// out of range simply names another place (sector 0 the one before).
int64_t uncheckedSectorOf(const DiskGeometry& geometry, const ChsAddress& address);

// The geometry the BIOS addresses an IDE disk by and reports with AH=08h:
// the disk's own up to 1024 cylinders and 16 heads; above that SeaBIOS and
// Bochs translate (heads doubled and cylinders halved until they fit, while
// cylinders x heads is at most 131072; beyond that heads from the size,
// 16 to 255, with 63 sectors per track). DOSBox never translates.
DiskGeometry translatedGeometry(BiosModel model, const PhysicalGeometry& disk, uint32_t sectors);

// CH/CL's highest cylinder of AH=08h for a disk of this geometry and size.
uint16_t reportedHighestCylinder(BiosModel model, const DiskGeometry& geometry, uint32_t sectors);

}  // namespace sim
