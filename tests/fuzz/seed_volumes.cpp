/*
 * Turns text descriptions into disk images and lists, for each image, the structures the driver
 * reads from it. seedDisks() runs seedOf over the healthy descriptions and then over the damage
 * catalogue; seedOf has the image built, and structuresOf takes the sector numbers from the
 * manifest of that build instead of parsing the image. Each structure carries its absolute sector,
 * its length and the extent of its volume; partition tables belong to no volume and carry 0 for
 * both start and size.
 */
#include "seed_volumes.h"

#include "damage_catalogue.h"
#include "test_disks.h"

namespace fuzzcase {
namespace {

// The descriptions are raw string literals, so a backslash in a file name reaches the builder as
// it is written here.
struct SeedText {
    const char* name;
    const char* description;
};

// Small on purpose: every execution walks the whole of a volume.
const SeedText healthySeeds[] = {
    {"trees", R"(
disk d size=8M heads=16 spt=63 {
  partition hpfs name=trees size=6M label=TREES time=1994-06-15T13:45:31 {
    file README.TXT size=700 content=text
    file EMPTY.DAT size=0
    file RO.BIN size=1500 attr=21
    file HIDDEN.SYS size=100 attr=27
    dir BIG nodefill=200
    files BIG/F%02d.TXT count=20 size=0..600 content=text
    dir A/B/C/D/E/F/G
    file A/B/C/D/E/F/G/DEEP.TXT size=50 content=text
    file A/B/NEAR.TXT size=20
    file FRAG.BIN size=20000 runs=30 tree=2 perleaf=3 perbranch=3
    file ONE.BIN size=6000 runs=12 tree=1 perleaf=4
    file EIGHT.BIN size=4096 runs=8
    file ADJ.BIN size=3000 runs=4 adjacent
    file WHOLE.BIN size=70000
  }
}
)"},
    {"logical", R"(
disk d size=16M heads=16 spt=63 {
  partition hpfs name=first size=3M label=FIRST {
    file A.TXT size=300 content=text
    dir SUB
    file SUB/B.TXT size=1200
  }
  partition raw name=other type=06 size=1M
  partition extended name=ext {
    partition hpfs name=second size=3M label=SECOND time=2001-01-01 {
      file C.TXT size=100 content=text
      files NOTES/N%02d.TXT count=12 size=10..900 content=text
    }
    partition extended name=nested {
      partition hpfs name=third type=17 size=2M nolabel {
        file HELLO.TXT size=64 content=text
        file FRAG2.BIN size=9000 runs=10 tree=1 perleaf=3
      }
    }
  }
}
)"},
    {"bands", R"(
disk d size=24M heads=16 spt=63 {
  partition hpfs name=bands sectors=45000 label=BANDS {
    file LOW.TXT size=500 content=text
    file SPREAD.BIN size=30000 runs=6
    files MANY/M%03d.DAT count=20 size=100..2000
  }
}
)"},
    {"names", R"(
disk d size=8M heads=16 spt=63 {
  partition hpfs name=names size=4M label="ODD NAMES" {
    file readme.txt size=90 content=text
    file Mixed.Case size=70 content=text
    file "A Long File Name With Spaces.text" size=300 content=text
    file .profile size=33 content=text
    file A.B.C size=5
    file "caf\xe9.txt" size=30 content=text
    file "\x80\x81\xfe.BIN" size=513
    file ABCDEFGH.IJK size=12
    file NOEXT size=1
    file X size=0
    file 254-bytes-abcdefghijabcdefghijabcdefghijabcdefghijabcdefghijabcdefghijabcdefghijabcdefghijabcdefghijabcdefghijabcdefghijabcdefghijabcdefghijabcdefghijabcdefghijabcdefghijabcdefghijabcdefghijabcdefghijabcdefghijabcdefghijabcdefghijabcdefghijabcdefghij.TXT size=254 content=text
    files LONGNAME/a-rather-long-name-for-file-number-%02d.txt count=30 size=10..100
    file LONGNAME/SHORT.TXT size=10
    dir lower/sub
    file lower/sub/x.y size=3
  }
}
)"},
    // 255 heads: DH holds heads up to 254, and a cylinder is 16065 sectors.
    {"heads255", R"(
disk d size=24M heads=255 spt=63 {
  partition hpfs name=first size=8M label=WIDE {
    file A.TXT size=2000 content=text
    dir SUB
    file SUB/B.BIN size=9000 runs=9
  }
  partition extended name=ext {
    partition hpfs name=second label=BEHIND {
      file C.TXT size=100 content=text
    }
  }
}
)"},
    // 513 bitmaps: the bitmap list goes on past its first 4 sectors.
    {"huge", R"(
disk d size=4400M heads=255 spt=63 {
  partition hpfs name=huge sectors=8388609 label=HUGE {
    file A.BIN size=20000 runs=4
    file B.TXT size=300 content=text
  }
}
)"},
};

// Sectors arrive as 64-bit sums and are stored in 32 bits. The largest healthy seed, at 4400M, has
// about 9 million sectors, far below that limit.
void add(std::vector<Structure>& list, uint64_t sector, uint16_t bytes, uint64_t volumeStart, uint32_t volumeSectors,
         const std::string& kind)
{
    list.push_back(
        Structure{static_cast<uint32_t>(sector), bytes, static_cast<uint32_t>(volumeStart), volumeSectors, kind});
}

// What the driver reads, from the manifest.
std::vector<Structure> structuresOf(const mkhpfs::BuildResult& built)
{
    std::vector<Structure> list;
    add(list, 0, 512, 0, 0, "mbr");
    // An extended partition begins with a partition table of its own, so its start sector is
    // listed; partitions of other kinds add nothing here.
    for (const mkhpfs::PartitionRecord& p : built.manifest.disks.at(0).partitions)
        if (p.kind == "extended") add(list, p.start, 512, 0, 0, "table");
    for (const mkhpfs::VolumeManifest& v : built.manifest.volumes) {
        // Manifest sectors count from the start of the volume, while a Structure holds the disk's
        // own numbers: the superblock of a volume that starts at sector 63 is listed as 79.
        auto local = [&](uint64_t sector, uint16_t bytes, const std::string& kind) {
            add(list, v.start + sector, bytes, v.start, v.sectorCount, kind);
        };
        local(0, 512, "boot");
        local(16, 512, "superblock");
        local(17, 512, "spareblock");
        // The list is taken in pieces of 4 sectors, 2048 bytes or 512 four-byte sector numbers.
        // One bitmap covers 16384 sectors, so the huge seed's 8388609 sectors need 513 bitmaps,
        // and the last of them starts a second piece.
        for (uint32_t part = 0; part < v.bitmapListSectors; part += 4) local(v.bitmapList + part, 2048, "bitmaplist");
        for (const mkhpfs::BitmapRecord& b : v.bitmaps) local(b.sector, 2048, "bitmap");
        for (const mkhpfs::DirectoryRecord& d : v.directories) {
            local(d.fileNode, 512, "dir-fnode");
            for (const mkhpfs::DirNodeRecord& n : d.nodes) local(n.sector, 2048, "dnode");
        }
        for (const mkhpfs::FileRecord& f : v.files) {
            local(f.fileNode, 512, "fnode");
            for (const mkhpfs::AllocationNodeRecord& a : f.allocationNodes) local(a.sector, 512, "anode");
            // Only the first sector of the first run is listed for a file's data. The test is
            // needed because front() on an empty list is undefined.
            if (!f.runs.empty()) local(f.runs.front().diskSector, 512, "data");
        }
    }
    return list;
}

SeedDisk seedOf(const std::string& name, const std::string& description)
{
    SeedDisk seed{name, testdisks::build(description), {}};
    seed.structures = structuresOf(*seed.built);
    return seed;
}

}  // namespace

const std::vector<SeedDisk>& seedDisks()
{
    static const std::vector<SeedDisk> seeds = [] {
        std::vector<SeedDisk> list;
        // The healthy seeds go in first and keep their order: the tests of the watch take entry 0
        // and count on the files of trees.
        for (const SeedText& s : healthySeeds) list.push_back(seedOf(s.name, s.description));
        const std::vector<testdisks::DamageCase>& cases = testdisks::damageCatalogue();
        for (size_t i = 0; i < cases.size(); ++i)
            list.push_back(seedOf(cases[i].name, testdisks::damagedDisk(cases[i])));
        return list;
    }();
    // The static list lives until the program ends and is not changed after it is built, so
    // callers may keep the reference.
    return seeds;
}

}  // namespace fuzzcase
