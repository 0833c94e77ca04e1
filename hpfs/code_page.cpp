#include "hpfs/code_page.h"

#include "disk/disk.h"
#include "hpfs/case_folding.h"
#include "platform/bytes.h"
#include "platform/heap.h"
#include "platform/platform.h"

namespace {

constexpr uint32_t directorySignature = 0x494521F7u;
constexpr uint32_t dataSignature = 0x894521F7u;

// Code page directory: signature, number of code pages, then an entry per
// code page from offset 16; the first entry's data sector and the index of
// its table in that sector.
constexpr uint16_t directoryCount = 4;
constexpr uint16_t firstEntryDataSector = 24;
constexpr uint16_t firstEntryTableIndex = 28;

// Code page data sector: signature, up to three tables whose offsets are
// words from offset 20; each table starts with three words, then its 128
// upper-case bytes.
constexpr uint16_t dataTableOffsets = 20;
constexpr uint16_t tablesPerSector = 3;
constexpr uint16_t tableHeaderBytes = 6;

// One sector into buffer, quietly: no line on a failed read.
bool readQuietly(const VolumeRecord& record, uint32_t sector, uint8_t* buffer)
{
    if (sector == 0 || sector >= record.sectorCount) return false;
    return readSectors(record.location, sector, 1, platform::farAddressOf(buffer));
}

// The data sector and the table's place in it, from the directory sector.
bool locateTable(const VolumeRecord& record, uint32_t directorySector, uint8_t* sector, uint32_t& dataSector,
                 uint16_t& tableIndex)
{
    if (!readQuietly(record, directorySector, sector)) return false;
    if (le32At(sector, 0) != directorySignature || le32At(sector, directoryCount) == 0) return false;
    dataSector = le32At(sector, firstEntryDataSector);
    tableIndex = le16At(sector, firstEntryTableIndex);
    return tableIndex < tablesPerSector;
}

bool copyTable(VolumeRecord& record, const uint8_t* sector, uint16_t tableIndex)
{
    if (le32At(sector, 0) != dataSignature) return false;
    uint16_t offset = le16At(sector, static_cast<uint16_t>(dataTableOffsets + 2 * tableIndex));
    uint32_t tableEnd = static_cast<uint32_t>(offset) + tableHeaderBytes + upperCaseTableBytes;
    if (tableEnd > sectorBytes) return false;
    copyBytes(record.upperCase, sector + offset + tableHeaderBytes, upperCaseTableBytes);
    return true;
}

}  // namespace

void readVolumeCodePage(VolumeRecord& record, uint32_t directorySector)
{
    fillIdentityTable(record.upperCase);
    uint8_t* sector = static_cast<uint8_t*>(heap::allocate(sectorBytes));
    if (sector == nullptr) return;
    uint32_t dataSector = 0;
    uint16_t tableIndex = 0;
    if (locateTable(record, directorySector, sector, dataSector, tableIndex) && readQuietly(record, dataSector, sector))
        copyTable(record, sector, tableIndex);
    heap::release(sector);
}
