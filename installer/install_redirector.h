// Hooks the redirector into INT 2Fh.
#pragma once

// Keeps the current INT 2Fh vector as the previous handler and points INT 2Fh
// at the door. Installation time only (it calls DOS).
void installRedirector();
