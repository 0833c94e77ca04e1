// The installer's discovery and mount messages as they reach DOS standard
// output (line breaks as CR LF), built from the manifest's values.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>

#include "installer/version.h"
#include "mkhpfs/manifest.h"

namespace messages {

// The installer's first lines.
const std::string banner =
    "MORVANE " MORVANE_VERSION " - HPFS volumes as DOS drives\r\nMORVANE (read-only) file system driver.\r\n\r\n";

inline std::string hex(uint32_t value)
{
    char text[16];
    std::snprintf(text, sizeof text, "%x", value);
    return text;
}

inline std::string driveLine(uint8_t biosDrive, uint64_t start)
{
    return "Drive " + hex(biosDrive) + "h: HPFS partition at sector " + std::to_string(start) + ".\r\n";
}

// The Drive line of a volume of the manifest; disk i is BIOS drive 80h + i.
inline std::string driveLine(const mkhpfs::VolumeManifest& volume)
{
    return driveLine(static_cast<uint8_t>(0x80 + volume.disk), volume.start);
}

// The Drive line of the manifest's volume of that name.
inline std::string driveLine(const mkhpfs::Manifest& manifest, const std::string& name)
{
    const mkhpfs::VolumeManifest* volume = manifest.volume(name);
    return volume ? driveLine(*volume) : "(no volume " + name + ")";
}

inline std::string noTable(uint8_t biosDrive, uint64_t tableSector)
{
    return "\r\nError: There is no partition table at disk " + hex(biosDrive) + "h, sector " +
           std::to_string(tableSector) + ".\r\n       The partition signature might be damaged.\r\n\r\n";
}

const std::string limit =
    "Error: MORVANE supports only 20 HPFS partitions.\r\n       You don't really have that many partitions?\r\n\r\n";
// The line of a partition table chain cut short.
inline std::string chainCut(uint8_t biosDrive, uint64_t tableSector, const std::string& reason)
{
    return "Drive " + hex(biosDrive) + "h: partition table at sector " + std::to_string(tableSector) +
           " not read: " + reason + ".\r\n";
}

const std::string cannotMount = "Cannot mount partition!\r\n\r\n";
const std::string e01 = "Error: Boot block is not HPFS! [E01]\r\n";
const std::string e02 = "Error: Detected a HPFS error. Please run OS/2 CHKDSK! [E02]\r\n";
const std::string w01 = "Warning: Drive was improperly stopped. Please run OS/2 CHKDSK! [W01]\r\n";
// W02 to W07 share one text.
inline std::string possibleError(int code)
{
    return "Warning: Detected a possible HPFS error. Please run OS/2 CHKDSK! [W0" + std::to_string(code) + "]\r\n";
}
const std::string proceeding = "         Proceeding. Operation may be unreliable.\r\n\r\n";
const std::string nothingToInstall = "Sorry, there are no HPFS partitions to install.\r\n";

}  // namespace messages
