/*
 * Keeps the running DOS's layout and SDA address in one resident object; each sdaField function
 * adds its field's offset to that address. The address starts as 0:0, so keepSdaAddress has to run
 * before a field is reached.
 */
#include "redirector/dos_records.h"

#include "platform/resident.h"

namespace {

struct DosLayouts {
    SdaLayout sda;
    uint16_t cdsEntrySize;
    FarPtr sdaAddress;
};

RESIDENT DosLayouts layouts = {sdaLayoutLater, cdsEntry::sizeLater, {0, 0}};

FarPtr sdaAt(uint16_t offset) { return farAdvance(layouts.sdaAddress, offset); }

}  // namespace

INSTALL_ONLY void selectDosLayouts(uint8_t dosMajorVersion)
{
    // With version 3, fileName1 lies at 92h and a CDS entry takes 51h bytes; with 5, at 9Eh and
    // 58h.
    const bool dos3 = dosMajorVersion == 3;
    layouts.sda = dos3 ? sdaLayoutDos3 : sdaLayoutLater;
    layouts.cdsEntrySize = dos3 ? cdsEntry::sizeDos3 : cdsEntry::sizeLater;
}

uint16_t cdsEntrySize() { return layouts.cdsEntrySize; }

INSTALL_ONLY void keepSdaAddress(FarPtr sda) { layouts.sdaAddress = sda; }

namespace sdaField {
FarPtr currentDta() { return sdaAt(layouts.sda.currentDta); }
FarPtr fileName1() { return sdaAt(layouts.sda.fileName1); }
FarPtr searchAttributes() { return sdaAt(layouts.sda.searchAttributes); }
FarPtr accessMode() { return sdaAt(layouts.sda.accessMode); }
FarPtr currentCds() { return sdaAt(layouts.sda.currentCds); }
FarPtr sftIndex() { return sdaAt(layouts.sda.sftIndex); }
FarPtr extOpenAction() { return sdaAt(sdaExtOpenAction); }
FarPtr extOpenMode() { return sdaAt(sdaExtOpenMode); }
}  // namespace sdaField
