// morvane mount [-f] IMAGE... [VOLUME:] MOUNTPOINT: one volume as a
// read-only FUSE file system, without root (fusermount3 does the mount).
// Everything that can fail is checked before the mount, so that errors
// reach the terminal before the program detaches.
#include <sys/stat.h>
#include <unistd.h>

#include "commands.h"
#include "fuse_volume.h"
#include "volume_session.h"

namespace morvane {
namespace {

bool isDirectory(const std::string& path)
{
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace

int runMount(const CommonOptions& common, const MountOptions& options)
{
    if (!isDirectory(options.mountPoint)) {
        complain("mount: " + options.mountPoint + ": no such directory to mount on");
        return exitFailure;
    }
    VolumeSession session;
    if (!session.open(common, options.images)) return exitFailure;
    Entry root{};
    if (!session.locate(options.volume.empty() ? "" : options.volume + ":", root)) return exitFailure;
    // Only its presence is checked: fusermount3, setuid root, opens it for
    // users who may not.
    struct stat device {};
    if (::stat("/dev/fuse", &device) != 0 || !S_ISCHR(device.st_mode)) {
        complain("mount: there is no /dev/fuse: FUSE is not available here");
        return exitFailure;
    }
    const Volume& volume = session.volume();
    ServeOptions serve{options.mountPoint, "morvane:" + std::to_string(volume.number), options.foreground,
                       options.directIo, options.stats};
    return serveVolume(session, serve);
}

}  // namespace morvane
