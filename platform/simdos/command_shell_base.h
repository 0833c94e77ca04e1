// What the two simulated shells share: the kernel and local drives they
// work on, how they report a failure, keep a copy and load a program.
#pragma once
#include <stdint.h>

#include <string>
#include <utility>

#include "platform/dos_errors.h"
#include "platform/simdos/dir_command.h"
#include "platform/simdos/dos_shell.h"
#include "platform/simdos/shell_session.h"

namespace sim {

class CommandShellBase : public CommandShell {
public:
    // The shells take this constructor as their own (the class itself is
    // abstract: a shell gives the commands).
    CommandShellBase(DosKernel& kernel, LocalFiles& local) : kernel_(kernel), local_(local) {}

protected:
    // "Access denied - " for access denied, "File not found - " for any other error.
    static std::string failure(uint16_t error)
    {
        return error == dosError::accessDenied ? "Access denied - " : "File not found - ";
    }

    static void fail(CommandResult& result, const std::string& message)
    {
        shell::print(result, message);
        result.failed = true;
    }

    // DIR's lines for a listing in the shell's style; DIR fails when it found nothing.
    static void showListing(DirListing listing, DirStyle style, CommandResult& result)
    {
        for (const std::string& line : dirText(listing, style)) shell::print(result, line);
        result.failed = !listing.found;
        result.listing = std::move(listing);
    }

    // The copy as the local drive keeps it, and COPY's line.
    void keepCopy(const std::string& destination, const FileTransfer& copy, CommandResult& result)
    {
        local_[kernel_.canonicalName(destination)] = copy.copied;
        result.bytes = copy.copied;
        shell::print(result, "        1 file(s) copied");
    }

    // The loader's part once the shell has found the program.
    void load(const std::string& path, const std::string& notFound, CommandResult& result)
    {
        DosReply loaded = kernel_.loadProgram(path, kernel_.freeSftIndex());
        if (loaded.failed) return fail(result, notFound);
        result.bytes = loaded.data;
    }

    DosKernel& kernel_;
    LocalFiles& local_;
};

}  // namespace sim
