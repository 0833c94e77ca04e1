// Marks resident state: every global of the driver that must start from its
// initial value in a fresh run. On DOS these are ordinary data; on the host the
// section lets a test put all of them back to their initial values.
#pragma once

#define RESIDENT __attribute__((section("morvane_state")))
