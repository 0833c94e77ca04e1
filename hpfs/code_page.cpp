#include "hpfs/code_page.h"

#include "disk/disk.h"
#include "hpfs/case_folding.h"
#include "hpfs/records.h"
#include "hpfs/system_blocks.h"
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

// One sector into buffer, quietly: no line on a failed read.
INSTALL_ONLY bool readQuietly(const VolumeRecord& record, VolumeSector sector, uint8_t* buffer)
{
    if (sector == nullNode() || sector >= volumeEnd(record)) return false;
    return readSectors(record.location, sector, 1, platform::farAddressOf(buffer));
}

// The data sector and the table's place in it, from the directory sector.
INSTALL_ONLY bool locateTable(const VolumeRecord& record, VolumeSector directorySector, uint8_t* sector,
                              VolumeSector& dataSector, uint16_t& tableIndex)
{
    if (!readQuietly(record, directorySector, sector)) return false;
    const auto* directory = reinterpret_cast<const CodePageDirectory*>(sector);
    if (directory->signature != codePageDirectorySignature || directory->count == 0) return false;
    dataSector = directory->firstDataSector;
    tableIndex = directory->firstTableIndex;
    return tableIndex < codePageTablesPerSector;
}

INSTALL_ONLY bool shareTable(VolumeRecord& record, const uint8_t* sector, uint16_t tableIndex)
{
    const auto* data = reinterpret_cast<const CodePageData*>(sector);
    if (data->signature != codePageDataSignature) return false;
    uint16_t offset = data->tableOffsets[tableIndex];
    uint32_t tableEnd = static_cast<uint32_t>(offset) + codePageTableHeaderBytes + upperCaseTableBytes;
    if (tableEnd > sectorBytes) return false;
    record.upperCaseTable = sharedIndexOf(sector + offset + codePageTableHeaderBytes);
    return true;
}

}  // namespace

INSTALL_ONLY void readVolumeCodePage(VolumeRecord& record, VolumeSector directorySector)
{
    uint8_t identity[upperCaseTableBytes];
    fillIdentityTable(identity);
    record.upperCaseTable = sharedIndexOf(identity);
    OwnedBlock<uint8_t> sector = OwnedBlock<uint8_t>::allocate(sectorBytes);
    if (!sector) return;
    VolumeSector dataSector = nullNode();
    uint16_t tableIndex = 0;
    if (locateTable(record, directorySector, sector.get(), dataSector, tableIndex) &&
        readQuietly(record, dataSector, sector.get()))
        shareTable(record, sector.get(), tableIndex);
}

const uint8_t* upperCaseOf(const VolumeRecord& record)
{
    return sharedTables[record.upperCaseTable < sharedUpperCaseTables ? record.upperCaseTable : 0];
}
