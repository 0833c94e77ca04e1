#include "hpfs/code_page.h"

#include "disk/disk.h"
#include "hpfs/case_folding.h"
#include "platform/bytes.h"
#include "platform/owned_block.h"
#include "platform/platform.h"
#include "platform/resident.h"

namespace {

// Table 0 is the identity table; the others are filled in turn, each with a
// code page no other holds.
RESIDENT uint8_t sharedTables[sharedUpperCaseTables][upperCaseTableBytes];
RESIDENT uint8_t sharedTablesUsed;

INSTALL_ONLY bool sameTable(const uint8_t* a, const uint8_t* b)
{
    for (uint16_t i = 0; i < upperCaseTableBytes; ++i)
        if (a[i] != b[i]) return false;
    return true;
}

// The index of a shared table equal to table, kept anew if none is; 0 (the
// identity table) when every place is taken.
INSTALL_ONLY uint8_t sharedIndexOf(const uint8_t* table)
{
    if (sharedTablesUsed == 0) {
        fillIdentityTable(sharedTables[0]);
        sharedTablesUsed = 1;
    }
    for (uint8_t i = 0; i < sharedTablesUsed; ++i)
        if (sameTable(sharedTables[i], table)) return i;
    if (sharedTablesUsed == sharedUpperCaseTables) return 0;
    copyBytes(sharedTables[sharedTablesUsed], table, upperCaseTableBytes);
    return sharedTablesUsed++;
}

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
INSTALL_ONLY bool readQuietly(const VolumeRecord& record, uint32_t sector, uint8_t* buffer)
{
    if (sector == 0 || sector >= record.sectorCount) return false;
    return readSectors(record.location, sector, 1, platform::farAddressOf(buffer));
}

// The data sector and the table's place in it, from the directory sector.
INSTALL_ONLY bool locateTable(const VolumeRecord& record, uint32_t directorySector, uint8_t* sector,
                              uint32_t& dataSector, uint16_t& tableIndex)
{
    if (!readQuietly(record, directorySector, sector)) return false;
    if (le32At(sector, 0) != directorySignature || le32At(sector, directoryCount) == 0) return false;
    dataSector = le32At(sector, firstEntryDataSector);
    tableIndex = le16At(sector, firstEntryTableIndex);
    return tableIndex < tablesPerSector;
}

INSTALL_ONLY bool shareTable(VolumeRecord& record, const uint8_t* sector, uint16_t tableIndex)
{
    if (le32At(sector, 0) != dataSignature) return false;
    uint16_t offset = le16At(sector, static_cast<uint16_t>(dataTableOffsets + 2 * tableIndex));
    uint32_t tableEnd = static_cast<uint32_t>(offset) + tableHeaderBytes + upperCaseTableBytes;
    if (tableEnd > sectorBytes) return false;
    record.upperCaseTable = sharedIndexOf(sector + offset + tableHeaderBytes);
    return true;
}

}  // namespace

INSTALL_ONLY void readVolumeCodePage(VolumeRecord& record, uint32_t directorySector)
{
    uint8_t identity[upperCaseTableBytes];
    fillIdentityTable(identity);
    record.upperCaseTable = sharedIndexOf(identity);
    OwnedBlock<uint8_t> sector = OwnedBlock<uint8_t>::allocate(sectorBytes);
    if (!sector) return;
    uint32_t dataSector = 0;
    uint16_t tableIndex = 0;
    if (locateTable(record, directorySector, sector.get(), dataSector, tableIndex) &&
        readQuietly(record, dataSector, sector.get()))
        shareTable(record, sector.get(), tableIndex);
}

const uint8_t* upperCaseOf(const VolumeRecord& record)
{
    return sharedTables[record.upperCaseTable < sharedUpperCaseTables ? record.upperCaseTable : 0];
}
