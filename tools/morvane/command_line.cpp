/*
 * Declares the subcommands to CLI11, parses argv into one Arguments object and hands that to the
 * run function of the chosen subcommand. CLI11 cannot tell images, volumes and paths apart in a
 * row of positional words, so where a command mixes them they are collected in one vector and
 * split during dispatch. Usage errors found at either stage end with exitUsage. The options are
 * bound to the fields of the Arguments object by reference, so it has to outlive the parse.
 */
#include "command_line.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>

#include <CLI/CLI.hpp>

#include "commands.h"
#include "image_arguments.h"
#include "platform/host/violation.h"

namespace morvane {
namespace {

const char* const description =
    "Reads HPFS volumes in disk images (raw images with a partition table, or a bare volume) with the\n"
    "disk and HPFS code of MORVANE.EXE, read-only. Names are shown and written as UTF-8.\n"
    "[VOLUME:]PATH picks a volume by its number (1, 2, ...), its label or the drive letter MORVANE.EXE\n"
    "would give it (after a DOS boot from floppy with LASTDRIVE=Z); without VOLUME the first volume.\n"
    "Paths use / or \\, and are looked up case-blind (a-z as A-Z) as MORVANE.EXE does; * and ? in the last\n"
    "component match any run of characters and any one character.\n"
    "IMAGE...: the first argument is an image, and so is each next one that names an existing host file.";

struct Arguments {
    std::string geometry;
    int codePage = 0;
    InfoOptions info;
    LsOptions ls;
    CatOptions cat;
    GetOptions get;
    CheckOptions check;
    std::vector<std::string> checkArguments;  // IMAGE... [VOLUME:]
    MountOptions mount;
    std::vector<std::string> lsArguments;     // IMAGE... [VOLUME:]PATH...
    std::vector<std::string> catArguments;    // IMAGE... [VOLUME:]PATH...
    std::vector<std::string> getArguments;    // IMAGE... [VOLUME:]PATH... DEST
    std::vector<std::string> mountArguments;  // IMAGE... [VOLUME:] MOUNTPOINT
};

// Each subcommand binds these options to the same two fields, which works because at most one
// subcommand is accepted per run.
void addCommonOptions(CLI::App& command, Arguments& a)
{
    command.add_option("--geometry", a.geometry,
                       "HEADS/SECTORS: the BIOS geometry of the disks, instead of the one their partition tables "
                       "were written with");
    // The range keeps 0 free as the mark for an option not given and makes the cast to uint16_t in
    // dispatch lossless.
    command.add_option("--codepage", a.codePage, "the code page of the names, instead of the volume's own")
        ->check(CLI::Range(1, 65535));
}

// The last argument names a volume when it ends in ":".
CheckOptions checkOptions(Arguments& a)
{
    CheckOptions options = a.check;
    options.images = a.checkArguments;
    // A lone argument stays an image even with a colon at its end, and a bare colon is no volume
    // name. disk.img 2: gives the image disk.img and the volume 2.
    if (options.images.size() > 1 && options.images.back().size() > 1 && options.images.back().back() == ':') {
        options.volume = options.images.back().substr(0, options.images.back().size() - 1);
        options.images.pop_back();
    }
    return options;
}

// IMAGE... [VOLUME:] MOUNTPOINT: VOLUME: is the argument before the mount
// point when it ends with a colon and names no host file.
int dispatchMount(const CommonOptions& common, Arguments& a)
{
    std::vector<std::string>& args = a.mountArguments;
    if (args.size() < 2) {
        complain("mount: give IMAGE..., an optional VOLUME: and a MOUNTPOINT");
        return exitUsage;
    }
    // The mount point is taken off first, so that splitImages does not see it and at most VOLUME:
    // may be left over after the images.
    a.mount.mountPoint = args.back();
    args.pop_back();
    SplitArguments split = splitImages(args);
    if (split.rest.size() > 1 || (split.rest.size() == 1 && split.rest[0].back() != ':')) {
        complain("mount: " + split.rest[0] +
                 ": neither an image nor a VOLUME: (a number, label or letter and a colon)");
        return exitUsage;
    }
    // splitImages can count the argument before the mount point as an image. If it ends with a
    // colon and another image precedes it, it is moved over and read as VOLUME: all the same.
    if (split.rest.empty() && split.images.size() > 1 && split.images.back().back() == ':') {
        split.rest.push_back(split.images.back());
        split.images.pop_back();
    }
    a.mount.images = split.images;
    if (!split.rest.empty()) a.mount.volume = split.rest[0].substr(0, split.rest[0].size() - 1);
    return runMount(common, a.mount);
}

// IMAGE... then paths: the images and the paths after them; false when no
// path follows the images.
bool splitInto(const std::vector<std::string>& arguments, std::vector<std::string>& images,
               std::vector<std::string>& paths)
{
    // Both lists are filled in even when the result is false, which ls relies on: it ignores the
    // result and runs with no targets.
    SplitArguments split = splitImages(arguments);
    images = split.images;
    paths = split.rest;
    return !paths.empty();
}

int dispatch(CLI::App& app, Arguments& a)
{
    CommonOptions common;
    if (!a.geometry.empty()) {
        common.geometry = parseGeometry(a.geometry);
        if (!common.geometry) {
            complain("--geometry: " + a.geometry + " is not HEADS/SECTORS with 1-255 heads and 1-63 sectors");
            return exitUsage;
        }
    }
    if (a.codePage != 0) common.codePage = static_cast<uint16_t>(a.codePage);
    if (app.got_subcommand("info")) return runInfo(common, a.info);
    if (app.got_subcommand("ls")) {
        splitInto(a.lsArguments, a.ls.images, a.ls.targets);  // no path: the root
        return runLs(common, a.ls);
    }
    if (app.got_subcommand("cat")) {
        if (splitInto(a.catArguments, a.cat.images, a.cat.targets)) return runCat(common, a.cat);
        complain("cat: give IMAGE... and at least one [VOLUME:]PATH");
        return exitUsage;
    }
    if (app.got_subcommand("check")) return runCheck(common, checkOptions(a));
    if (app.got_subcommand("mount")) return dispatchMount(common, a);
    // get is what remains, since runCommandLine turns away a call without a subcommand. DEST is
    // popped before the split so that it does not count as a path: disk.img A.TXT out leaves one
    // source, while disk.img out leaves none and falls through to the message.
    if (a.getArguments.size() >= 2 && !a.getArguments.back().empty()) {
        a.get.destination = a.getArguments.back();
        a.getArguments.pop_back();
        if (splitInto(a.getArguments, a.get.images, a.get.sources)) return runGet(common, a.get);
    }
    complain("get: give IMAGE..., at least one [VOLUME:]PATH and a DEST");
    return exitUsage;
}

}  // namespace

void complain(const std::string& message) { std::fprintf(stderr, "morvane: %s\n", message.c_str()); }

bool standardOutputWritten()
{
    // Buffered output can fail as late as the flush, and ferror also reports a failure of an
    // earlier write, so both are tested before the output counts as written.
    if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return true;
    complain(std::string("standard output: ") + std::strerror(errno));
    return false;
}

int runCommandLine(int argc, char** argv)
{
    CLI::App app(description, "morvane");
    // Zero is accepted here so that a bare call gets past the parse to the test below, which
    // prints the whole help instead of a parse error.
    app.require_subcommand(0, 1);
    // The literals join at compile time, so MORVANE_VERSION has to be a string literal.
    app.set_version_flag("--version", "morvane " MORVANE_VERSION);
    Arguments a;

    CLI::App* info = app.add_subcommand("info", "the disks' partitions, geometry, discovery messages and volumes");
    info->add_option("IMAGE", a.info.images, "disk images, as BIOS disks 80h, 81h, ...")->required();
    info->add_flag("--json", a.info.json, "JSON for scripts");

    CLI::App* ls = app.add_subcommand("ls", "directories' entries with their full names");
    // A name without dashes makes a positional option, and a vector takes all the words given;
    // required asks for at least one, so finer counts are left to dispatch.
    ls->add_option("IMAGE...PATH", a.lsArguments, "disk images, then [VOLUME:]PATH..., the root by default")
        ->required();
    ls->add_flag("-l", a.ls.longFormat, "attributes, size and time of each entry");
    ls->add_flag("--ea", a.ls.eas, "each entry's extended attributes with their sizes");
    ls->add_flag("-R", a.ls.recursive, "every directory below too");
    ls->add_flag("--json", a.ls.json, "JSON for scripts");

    CLI::App* cat = app.add_subcommand("cat", "files' bytes to standard output, one after another");
    cat->add_option("IMAGE...PATH", a.catArguments, "disk images, then [VOLUME:]PATH... of the files")->required();
    cat->add_flag("--stats", a.cat.stats, "the BIOS reads made, on standard error");

    CLI::App* get = app.add_subcommand("get", "copies files (and with -r trees) out, with names and times");
    get->add_option("IMAGE...PATH", a.getArguments, "disk images, [VOLUME:]PATH... then DEST")->required();
    get->add_flag("-r", a.get.recursive, "copy directories with everything in them");
    get->add_flag("-q", a.get.quiet, "no progress bar");
    get->add_flag("--stats", a.get.stats, "the BIOS reads made, on standard error");
    get->add_flag("-n,--no-clobber", a.get.noClobber, "leave files that exist alone");
    get->add_flag("--no-perms", a.get.noPerms,
                  "do not take permissions from the MODE extended attribute and the read-only attribute");
    get->add_flag("--xattrs", a.get.xattrs, "write extended attributes as user. extended attributes");

    CLI::App* check =
        app.add_subcommand("check", "a read-only consistency check of the HPFS volumes, fsck's exit status");
    check->add_option("IMAGE", a.checkArguments, "disk images, then [VOLUME:] to check only that volume")->required();
    check->add_flag("--json", a.check.json, "the findings as JSON records for scripts");
    check->add_flag("-v", a.check.verbose, "every structure as it is checked");

    CLI::App* mount = app.add_subcommand("mount", "a volume as a read-only folder (FUSE; fusermount3 -u ends it)");
    mount->add_option("IMAGE...MOUNTPOINT", a.mountArguments, "disk images, [VOLUME:], then the folder")->required();
    mount->add_flag("-f", a.mount.foreground, "stay in the foreground");
    mount->add_flag("--direct-io", a.mount.directIo,
                    "reads past the kernel's page cache: faster through large files, but no shared mmap");
    mount->add_flag("--stats", a.mount.stats, "with -f: how the reads were served, on standard error at the end");

    // A new subcommand has to be added to this list to get the common options, and to dispatch,
    // where one that is not tested for would run as get.
    for (CLI::App* command : {info, ls, cat, get, check, mount}) addCommonOptions(*command, a);

    try {
        // Help and version requests arrive as exceptions derived from ParseError, so their
        // handlers must stand before the last one. app.exit prints their text and returns 0, which
        // becomes the exit status.
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForAllHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForVersion& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        // exit prints the message; its own return code is dropped so that parse errors share
        // exitUsage with those found in dispatch.
        app.exit(e);
        return exitUsage;
    }
    if (app.get_subcommands().empty()) {
        std::fputs(app.help().c_str(), stderr);
        return exitUsage;
    }
    // The driver never should, but a violation of the simulated PC's rules
    // ends the command with a message instead of an abort.
    sim::ViolationTrap trap;
    // A standard exception that leaves a command would otherwise end the process through
    // std::terminate; here it becomes a message and exitFailure.
    try {
        return dispatch(app, a);
    } catch (const std::exception& e) {
        complain(std::string("internal error: ") + e.what());
        return exitFailure;
    }
}

}  // namespace morvane
