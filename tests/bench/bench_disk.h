// The disk the directory benchmarks measure: a flat root, a directory of
// three levels of DirectoryNodes (BIG), one of three levels with a wide root
// node that the 16-bit position cannot wholly reach (WIDE), and a chain of
// directories five deep (L1 to L5) for path lookups.
#pragma once

namespace bench {

inline const char* const directoryBenchDisk = R"(
disk d size=64M heads=16 spt=63 {
  partition hpfs name=bench label=BENCH {
    files F%03d.DAT count=300 size=0
    files BIG/F%05d.DAT count=3000 size=0..2000
    dir WIDE nodefill=1200
    files WIDE/F%05d.DAT count=3000 size=0
    files L1/F%03d.DAT count=300 size=0
    files L1/L2/F%03d.DAT count=300 size=0
    files L1/L2/L3/F%03d.DAT count=300 size=0
    files L1/L2/L3/L4/F%03d.DAT count=300 size=0
    files L1/L2/L3/L4/L5/F%03d.DAT count=300 size=0
  }
}
)";

}  // namespace bench
