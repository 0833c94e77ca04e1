#include "command_line.h"

#include <cstdio>
#include <exception>

#include <CLI/CLI.hpp>

#include "commands.h"
#include "platform/host/violation.h"

namespace morvane {
namespace {

const char* const description =
    "Reads HPFS volumes in disk images (raw images with a partition table, or a bare volume) with the\n"
    "disk and HPFS code of MORVANE.EXE, read-only. Names are shown and written as UTF-8.\n"
    "[VOLUME:]PATH picks a volume by its number (1, 2, ...), its label or the drive letter MORVANE.EXE\n"
    "would give it (after a DOS boot from floppy with LASTDRIVE=Z); without VOLUME the first volume.\n"
    "Paths use / or \\, and are looked up case-blind (a-z as A-Z) as MORVANE.EXE does.";

struct Arguments {
    std::string geometry;
    int codePage = 0;
    InfoOptions info;
    LsOptions ls;
    CatOptions cat;
    GetOptions get;
    CheckOptions check;
    std::vector<std::string> checkArguments;  // IMAGE... [VOLUME:]
    std::vector<std::string> getArguments;  // [VOLUME:]PATH... DEST
};

void addCommonOptions(CLI::App& command, Arguments& a)
{
    command.add_option("--geometry", a.geometry,
                       "HEADS/SECTORS: the BIOS geometry of the disks, instead of the one their partition tables "
                       "were written with");
    command.add_option("--codepage", a.codePage, "the code page of the names, instead of the volume's own")
        ->check(CLI::Range(1, 65535));
}

// The last argument names a volume when it ends in ":".
CheckOptions checkOptions(Arguments& a)
{
    CheckOptions options = a.check;
    options.images = a.checkArguments;
    if (options.images.size() > 1 && options.images.back().size() > 1 && options.images.back().back() == ':') {
        options.volume = options.images.back().substr(0, options.images.back().size() - 1);
        options.images.pop_back();
    }
    return options;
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
    if (app.got_subcommand("ls")) return runLs(common, a.ls);
    if (app.got_subcommand("cat")) return runCat(common, a.cat);
    if (app.got_subcommand("check")) return runCheck(common, checkOptions(a));
    if (a.getArguments.size() < 2 || a.getArguments.back().empty()) {
        complain("get: give at least one [VOLUME:]PATH and a DEST");
        return exitUsage;
    }
    a.get.destination = a.getArguments.back();
    a.get.sources.assign(a.getArguments.begin(), a.getArguments.end() - 1);
    return runGet(common, a.get);
}

}  // namespace

void complain(const std::string& message) { std::fprintf(stderr, "morvane: %s\n", message.c_str()); }

int runCommandLine(int argc, char** argv)
{
    CLI::App app(description, "morvane");
    app.require_subcommand(1);
    Arguments a;

    CLI::App* info = app.add_subcommand("info", "the disks' partitions, geometry, discovery messages and volumes");
    info->add_option("IMAGE", a.info.images, "disk images, as BIOS disks 80h, 81h, ...")->required();
    info->add_flag("--json", a.info.json, "JSON for scripts");

    CLI::App* ls = app.add_subcommand("ls", "a directory's entries with their full names");
    ls->add_option("IMAGE", a.ls.image, "the disk image")->required();
    ls->add_option("PATH", a.ls.target, "[VOLUME:]PATH, the root by default");
    ls->add_flag("-l", a.ls.longFormat, "attributes, size and time of each entry");
    ls->add_flag("-R", a.ls.recursive, "every directory below too");
    ls->add_flag("--json", a.ls.json, "JSON for scripts");

    CLI::App* cat = app.add_subcommand("cat", "a file's bytes to standard output");
    cat->add_option("IMAGE", a.cat.image, "the disk image")->required();
    cat->add_option("PATH", a.cat.target, "[VOLUME:]PATH of the file")->required();
    cat->add_flag("--stats", a.cat.stats, "the BIOS reads made, on standard error");

    CLI::App* get = app.add_subcommand("get", "copies files (and with -r trees) out, with names and times");
    get->add_option("IMAGE", a.get.image, "the disk image")->required();
    get->add_option("PATH", a.getArguments, "[VOLUME:]PATH... then DEST")->required();
    get->add_flag("-r", a.get.recursive, "copy directories with everything in them");
    get->add_flag("-q", a.get.quiet, "no progress bar");
    get->add_flag("--stats", a.get.stats, "the BIOS reads made, on standard error");

    CLI::App* check = app.add_subcommand("check", "a read-only consistency check of the HPFS volumes, fsck's exit status");
    check->add_option("IMAGE", a.checkArguments, "disk images, then [VOLUME:] to check only that volume")->required();
    check->add_flag("--json", a.check.json, "the findings as JSON records for scripts");
    check->add_flag("-v", a.check.verbose, "every structure as it is checked");

    for (CLI::App* command : {info, ls, cat, get, check}) addCommonOptions(*command, a);

    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForAllHelp& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        app.exit(e);
        return exitUsage;
    }
    // The driver never should, but a violation of the simulated PC's rules
    // ends the command with a message instead of an abort.
    sim::ViolationTrap trap;
    try {
        return dispatch(app, a);
    } catch (const std::exception& e) {
        complain(std::string("internal error: ") + e.what());
        return exitFailure;
    }
}

}  // namespace morvane
