// What DIR printed, read back line by line, and what it should print of a
// directory of a builder disk by the manifest alone. FreeCOM's and MS-DOS
// 7.1's DIR both print an entry as the 8-character name, a blank, the
// 3-character extension, the size with commas or <DIR>, the date MM-DD-YY
// and a 12-hour time with a or p, and the summary as "N file(s) B bytes"
// and "N dir(s) B bytes free".
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "expected_listing.h"
#include "mkhpfs/manifest.h"
#include "mkhpfs/names.h"
#include "platform/simdos/dir_command.h"

namespace testdisks {

struct DirScreen {
    std::optional<std::string> label;  // nothing after "has no label"
    bool labelLine = false;
    std::string directoryOf;
    std::vector<std::string> entries;  // "NAME.EXT size-or-<DIR> MM-DD-YY h:mmx"
    std::optional<uint64_t> files, fileBytes, directories, bytesFree;
    bool fileNotFound = false;
};

DirScreen parseDirScreen(const std::string& output);

// An entry as DIR prints it, in the form of DirScreen::entries.
std::string dirScreenEntry(const sim::DirLine& line);

struct ExpectedDir {
    std::vector<std::string> entries;
    uint64_t files = 0, fileBytes = 0, directories = 0;
};

// What DIR lists of the directory at path (manifest form) with these search attributes.
ExpectedDir expectedDir(const mkhpfs::VolumeManifest& volume, const std::string& path, uint8_t attributes);

// DIR's bytes free: 64-sector clusters of the free sectors.
uint64_t dirBytesFree(const mkhpfs::VolumeManifest& volume);

// The label as DIR shows it: the manifest's, blanks trimmed.
std::optional<std::string> shownLabel(const mkhpfs::VolumeManifest& volume);

// The output of DIR drive:\path lists the manifest's entries, its label,
// directory, counts and free space.
inline void expectDirScreen(const std::string& output, const mkhpfs::VolumeManifest& volume, const std::string& path,
                            uint8_t attributes, const std::string& drive)
{
    DirScreen dir = parseDirScreen(output);
    ExpectedDir expected = expectedDir(volume, path, attributes);
    EXPECT_EQ(dir.label, shownLabel(volume));
    EXPECT_TRUE(dir.labelLine) << output;
    EXPECT_EQ(dir.directoryOf, drive + ":\\" + mkhpfs::foldCase(dosPath(path)));
    EXPECT_EQ(dir.entries, expected.entries);
    EXPECT_EQ(dir.fileNotFound, expected.entries.empty());
    if (expected.entries.empty()) return;  // "File not found", no summary
    EXPECT_EQ(dir.files, expected.files);
    EXPECT_EQ(dir.fileBytes, expected.fileBytes);
    EXPECT_EQ(dir.directories, expected.directories);
    EXPECT_EQ(dir.bytesFree, dirBytesFree(volume));
}

}  // namespace testdisks
