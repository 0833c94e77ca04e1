// Where a range of a file's bytes lies in the image file: the file's runs
// as the driver's own mapping finds them (its allocation tree, through the
// simulated PC), turned into byte ranges of the image. The mount hands these
// ranges to the kernel, which moves the bytes from the image file to the
// reader without a copy through the simulated PC.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "hpfs/file_read.h"
#include "machine.h"

namespace morvane {

struct ImageExtent {
    uint64_t offset;  // in the image file
    size_t size;
};

// The extents, in file order, of the count bytes of a file from offset (the
// caller keeps both inside the file), through a cursor whose cached run
// carries over, as readFile's does. False when any of the bytes cannot be
// found so: a sector the allocation tree does not map, one outside the
// volume or the image, or one the driver's BIOS calls could not reach.
// Reading those through the simulated PC tells what went wrong.
bool locateInImage(const Volume& volume, const MappedImage& image, ReadCursor& cursor, uint64_t offset, size_t count,
                   std::vector<ImageExtent>& extents);

}  // namespace morvane
