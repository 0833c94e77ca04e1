// What DOS shows of a directory on a builder disk, from the manifest alone:
// the entries a listing with given search attributes yields, in walk order,
// as the caller of find first / find next sees them.
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "mkhpfs/manifest.h"
#include "platform/simdos/dir_command.h"

namespace testdisks {

// DOS date and time words of an HPFS time, broken down here on their own;
// times before 1980 are 1980-01-01 00:00:00.
std::pair<uint16_t, uint16_t> dosDateTime(uint32_t seconds);

// The listing of the directory at path (manifest form, "" for the root)
// with these search attributes (widened as DOS's redirector widens them:
// OR 21h, AND 3Fh): the 8.3 entries a 16-bit position reaches whose
// attributes the mask admits, upper-cased, with "." and ".." first in a
// subdirectory when directories are asked for, both with the directory's time.
std::vector<sim::DirLine> expectedListing(const mkhpfs::VolumeManifest& volume, const std::string& path,
                                          uint8_t searchAttributes);

// "DIR\SUB" from "DIR/SUB".
std::string dosPath(const std::string& manifestPath);

}  // namespace testdisks
