/*
 * Prints a transcript of shell commands run against a mounted disk image. One helper echoes a
 * readable form of each command and runs a quoted form of it. The mount has to succeed before the
 * inspection commands run, and the unmount comes last.
 */
#include "mount_demo.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace demo {
namespace {

// Runs a shell command line, shows it after "$ " and what it printed.
bool run(const std::string& shown, const std::string& command)
{
    std::printf("$ %s\n", shown.c_str());
    std::fflush(stdout);
    // Standard error joins the pipe, so error messages land in the transcript too. Reading lasts
    // until every holder of the pipe's write end closes it, so a background process that kept it
    // open would block here.
    FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
    if (pipe == nullptr) return false;
    char line[4096];
    while (std::fgets(line, sizeof line, pipe) != nullptr) std::fputs(line, stdout);
    // pclose gives the shell's wait status, so a missing command (exit 127) also counts as false.
    return ::pclose(pipe) == 0;
}

std::string quoted(const std::string& text) { return "'" + text + "'"; }

}  // namespace

void showMountedVolume(const std::string& morvane, const std::string& image, const std::string& work)
{
    std::printf("=== The sample volume as a folder on Linux: morvane mount ===\n");
    struct stat device {};
    if (::stat("/dev/fuse", &device) != 0 || !S_ISCHR(device.st_mode) ||
        std::system("fusermount3 -V > /dev/null 2>&1") != 0) {
        std::printf("(No /dev/fuse or no fusermount3 here: the mount is left out.)\n\n");
        return;
    }
    std::string mountPoint = work + "/mnt";
    ::mkdir(mountPoint.c_str(), 0755);
    if (!run("morvane mount " + image + " SYSTEM: " + mountPoint,
             quoted(morvane) + " mount " + quoted(image) + " SYSTEM: " + quoted(mountPoint))) {
        std::printf("(The mount failed.)\n\n");
        return;
    }
    // Results are ignored from here on, so a failing command still leads to the unmount.
    run("ls -l " + mountPoint, "ls -l --time-style=long-iso " + quoted(mountPoint));
    run("ls -l " + mountPoint + "/DOCS", "ls -l --time-style=long-iso " + quoted(mountPoint + "/DOCS"));
    run("getfattr -d " + mountPoint + "/DOCS/readme.txt",
        "getfattr --absolute-names -d " + quoted(mountPoint + "/DOCS/readme.txt"));
    run("df " + mountPoint, "df " + quoted(mountPoint));
    run("touch " + mountPoint + "/NEW.TXT", "touch " + quoted(mountPoint + "/NEW.TXT"));
    bool unmounted = run("fusermount3 -u " + mountPoint, "fusermount3 -u " + quoted(mountPoint));
    std::printf("%s\n\n", unmounted ? "(Unmounted.)" : "(The unmount failed.)");
}

}  // namespace demo
