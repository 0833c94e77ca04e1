// The volume's sectors against the structures the walk reached: sectors two
// structures claim (cross-links, with both owners), sectors in use that the
// free-space bitmaps mark free, sectors marked used that nothing holds (lost
// space, counted, with any node found in it reported as unreachable), and
// the directory band's bitmap against the DirectoryNodes in use.
#pragma once
#include "check_context.h"

namespace morvane::check {

void checkSpace(CheckContext& context);

}  // namespace morvane::check
