// One HPFS volume served as a read-only FUSE file system (libfuse3). Every
// request runs the driver's code on the one simulated PC behind the
// session, so requests are served one at a time under a mutex however many
// FUSE threads deliver them. A read's reply names where the file's bytes
// lie in the image file, as the driver's mapping finds them, and the kernel
// moves them from there; the simulated PC reads only what cannot be found
// so.
#pragma once
#include <string>

#include "volume_session.h"

namespace morvane {

struct ServeOptions {
    std::string mountPoint;
    std::string fsName;       // shown by mount and df
    bool foreground = false;  // otherwise detach once mounted
    bool directIo = false;    // replies straight to the reader, past the page cache
    bool stats = false;       // tell at the end how the reads were served
};

// Mounts the session's selected volume and serves it until it is unmounted
// (fusermount3 -u) or a SIGINT, SIGTERM or SIGHUP arrives. The exit status:
// 0 after a clean end, 1 when the mount failed (told in one line). With
// stats, the bytes of the replies that named the image file's bytes, those
// the simulated PC read and its BIOS reads go to standard error at the end.
int serveVolume(VolumeSession& session, const ServeOptions& options);

}  // namespace morvane
