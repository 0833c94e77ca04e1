/*
 * Walks a byte range run by run, letting the cursor map each sector and carry its run over to the
 * next call, and merges pieces that touch in the image.
 */
#include "image_extents.h"

#include <algorithm>

namespace morvane {
namespace {

// The sectors of the cursor's run from fileSector (which it holds) on that
// lie inside the volume.
uint32_t runSectorsFrom(const VolumeRecord& volume, const ReadCursor& cursor, FileSector fileSector,
                        VolumeSector diskSector)
{
    // With a run of 8 sectors starting at file sector 10, file sector 13 leaves 8 - 3 = 5.
    uint32_t left = cursor.runLength.value - (fileSector - cursor.runFileSector).value;
    return std::min(left, (volumeEnd(volume) - diskSector).value);
}

}  // namespace

bool locateInImage(const Volume& volume, const MappedImage& image, ReadCursor& cursor, uint64_t offset, size_t count,
                   std::vector<ImageExtent>& extents)
{
    const VolumeRecord& v = *volume.record;
    // After a false return the list may hold a partial result, which is not to be used.
    extents.clear();
    const uint64_t end = offset + count;
    while (offset < end) {
        FileSector fileSector = FileSector::at(static_cast<uint32_t>(offset >> sectorShift));
        VolumeSector diskSector = mapFileSector(v, cursor, fileSector);
        if (diskSector.isNone()) return false;
        uint64_t within = offset & (sectorBytes - 1);
        uint64_t runBytes = static_cast<uint64_t>(runSectorsFrom(v, cursor, fileSector, diskSector)) << sectorShift;
        uint64_t bytes = std::min(runBytes - within, end - offset);
        uint64_t first = v.location.startSector + static_cast<uint64_t>(diskSector.value);
        uint64_t last = first + ((within + bytes - 1) >> sectorShift);
        // A piece is contiguous, so checking its last sector covers those before it.
        if (last >= image.sectorCount() || !reachable(v.location, last)) return false;
        uint64_t at = (first << sectorShift) + within;
        // Separate runs that happen to be adjacent in the image become one extent.
        if (!extents.empty() && extents.back().offset + extents.back().size == at) {
            extents.back().size += bytes;
        } else {
            extents.push_back(ImageExtent{at, static_cast<size_t>(bytes)});
        }
        offset += bytes;
    }
    return true;
}

}  // namespace morvane
