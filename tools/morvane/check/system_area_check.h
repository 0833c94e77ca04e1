// The volume's own structures: boot block, superblock and spare block, and
// the lists they point at (hotfix list and hot-fix sectors, spare
// DirectoryNodes, bitmap list and bitmaps, bad-block list, directory band
// and its bitmap, code page directory and data). Each is checked, claims its
// sectors, and leaves what the rest of the check needs in the context.
#pragma once
#include <cstdint>
#include <string>

#include "check_context.h"

namespace morvane::check {

struct SystemArea {
    bool usable = false;  // false: no HPFS volume here, nothing else can be checked
    std::string whyNot;
    std::string otherFileSystem;  // "NTFS" or "exFAT" when the boot block names one (type 07h is theirs too)
    uint32_t rootFileNode = 0;
    uint32_t spareDirNodesFree = 0;
};

// Boot block, superblock, spare block, hotfixes and the spare DirectoryNode
// list; sets the view's sector count.
SystemArea checkSystemBlocks(CheckContext& context);

// Bitmap list and bitmaps, bad-block list, directory band, code pages.
void checkSystemLists(CheckContext& context);

// After the directories are walked: the spare DirectoryNodes the spare
// block counts as taken against those the directories use.
void checkSpareDirNodeUse(CheckContext& context, const SystemArea& area);

}  // namespace morvane::check
