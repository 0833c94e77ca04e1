// FreeCOM 0.82 on the FreeDOS boot floppy. The calls and the messages of DIR,
// CD, MD, DEL, TYPE and COPY are those the end-to-end sessions showed
// (docs/freedos-notes.md); "File not found - ", "Access denied - " and
// "Bad command or filename" are the simulation's words for failures the
// sessions have not shown, and the program search by get attributes its
// guess.
#include "platform/simdos/command_shell_base.h"

namespace sim {
namespace {

constexpr uint8_t delAttributes = 0x00;

class FreeCom : public CommandShellBase {
public:
    using CommandShellBase::CommandShellBase;

    void dir(const std::string& target, CommandResult& result) override
    {
        showListing(dirCommand(kernel_, target), DirStyle::freeCom, result);
    }

    // VOL prints nothing at all on a drive of MORVANE's, and asks it nothing.
    void vol(const std::string&, CommandResult&) override {}

    void cd(const std::string& path, CommandResult& result) override
    {
        if (path.size() == 2) return shell::print(result, shell::currentPathOf(kernel_, path[0]));
        if (kernel_.changeDirectory(path).succeeded()) return;
        fail(result, "CHDIR failed for '" + path + "'.");
    }

    void type(const std::string& path, CommandResult& result) override
    {
        FileTransfer type = typeFile(kernel_, path, kernel_.freeSftIndex());
        if (type.failed()) return fail(result, failure(type.open.error) + "'" + path + "'");
        shell::printBytes(result, type.bytes);
        result.bytes = type.bytes;
    }

    void copy(const std::string& from, const std::string& to, CommandResult& result) override
    {
        const std::string destination = shell::copyDestination(from, to);
        const uint16_t source = kernel_.freeSftIndex();
        FileTransfer copy = copyFile(kernel_, from, source, destination, kernel_.freeSftIndex(source));
        if (copy.failed()) return fail(result, failure(copy.open.error) + "'" + from + "'");
        keepCopy(destination, copy, result);
    }

    void md(const std::string& path, CommandResult& result) override
    {
        if (kernel_.makeDirectory(path).failed) fail(result, "MKDIR failed for '" + path + "'.");
    }

    // Get attributes and a find first before any delete; each match refused
    // is named.
    void del(const std::string& path, CommandResult& result) override
    {
        kernel_.getAttributes(path);
        DosReply found = kernel_.findFirst(path, delAttributes);
        if (found.failed) return fail(result, "File not found - '" + path + "'");
        const std::string directory = shell::directoryOf(path);
        while (found.succeeded()) {
            const std::string name = shell::inDirectory(directory, kernel_.findData().name);
            if (kernel_.deleteFile(name).failed) fail(result, name + ": Permission denied");
            found = kernel_.findNext();
        }
    }

    void runProgram(const std::string& path, CommandResult& result) override
    {
        if (kernel_.getAttributes(path).reply.failed) return fail(result, "Bad command or filename");
        load(path, "Bad command or filename", result);
    }
};

}  // namespace

std::unique_ptr<CommandShell> freeComShell(DosKernel& kernel, LocalFiles& local)
{
    return std::make_unique<FreeCom>(kernel, local);
}

}  // namespace sim
