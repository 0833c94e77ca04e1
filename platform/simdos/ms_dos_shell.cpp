// COMMAND.COM of MS-DOS 7.1, as a logging redirector saw its DIR, VOL, CD,
// TYPE, COPY, MD and DEL and the program loader (23h left out;
// docs/dos-and-bios-facts.md). The log gave the calls of DEL without their
// names: here the second and third change directory name the file's
// directory and the current one. The messages are MS-DOS's usual ones; the
// volume serial number line is left out.
#include "platform/simdos/command_shell_base.h"

namespace sim {
namespace {

constexpr uint8_t labelOnly = 0x08;
constexpr uint8_t mdProbe = 0x10;
constexpr uint8_t delAttributes = 0x21;
constexpr uint8_t programAttributes = 0x13;

class MsDosCommand : public CommandShellBase {
public:
    using CommandShellBase::CommandShellBase;

    void dir(const std::string& target, CommandResult& result) override
    {
        showListing(msDosDirCommand(kernel_, target), DirStyle::msDos, result);
    }

    // The label probe of DIR, naming the current directory.
    void vol(const std::string& drive, CommandResult& result) override
    {
        std::optional<std::string> label;
        if (kernel_.findFirst(drive.substr(0, 2) + "????????.???", labelOnly).succeeded())
            label = labelOf(kernel_.findData());
        shell::print(result, "");
        shell::print(result, volumeLine(drive[0], label));
    }

    void cd(const std::string& path, CommandResult& result) override
    {
        if (path.size() == 2) return shell::print(result, shell::currentPathOf(kernel_, path[0]));
        if (kernel_.changeDirectory(path).failed) fail(result, "Invalid directory");
    }

    void type(const std::string& path, CommandResult& result) override
    {
        FileTransfer type = msDosTypeFile(kernel_, path, kernel_.freeSftIndex());
        if (type.failed()) return fail(result, failure(type.open.error) + path);
        shell::printBytes(result, textBefore(type.bytes));
        result.bytes = type.bytes;
    }

    void copy(const std::string& from, const std::string& to, CommandResult& result) override
    {
        const std::string destination = shell::copyDestination(from, to);
        const uint16_t source = kernel_.freeSftIndex();
        FileTransfer copy = msDosCopyFile(kernel_, from, source, destination, kernel_.freeSftIndex(source));
        if (copy.failed()) return fail(result, failure(copy.open.error) + from);
        keepCopy(destination, copy, result);
    }

    void md(const std::string& path, CommandResult& result) override
    {
        if (kernel_.makeDirectory(path).succeeded()) return;
        kernel_.findFirst(path, mdProbe);
        fail(result, "Unable to create directory");
    }

    // Change directory tells a directory (whose files DEL would delete) from
    // a file; then each match is deleted, and the current directory set back.
    void del(const std::string& path, CommandResult& result) override
    {
        const std::string current = shell::currentPathOf(kernel_, path[0]);
        if (kernel_.changeDirectory(path).succeeded()) {
            kernel_.changeDirectory(current);
            shell::print(result, "All files in directory will be deleted!");
            shell::print(result, "Are you sure (Y/N)?N");
            return;
        }
        const std::string directory = shell::directoryOf(path);
        kernel_.changeDirectory(directory);
        kernel_.changeDirectory(current);
        DosReply found = kernel_.findFirst(path, delAttributes);
        if (found.failed) fail(result, "File not found");
        while (found.succeeded()) {
            if (kernel_.deleteFile(shell::inDirectory(directory, kernel_.findData().name)).failed)
                fail(result, "Access denied");
            found = kernel_.findNext();
        }
        kernel_.changeDirectory(current);
    }

    void runProgram(const std::string& path, CommandResult& result) override
    {
        if (kernel_.findFirst(path, programAttributes).failed) return fail(result, "Bad command or file name");
        load(path, "Bad command or file name", result);
    }
};

}  // namespace

std::unique_ptr<CommandShell> msDosShell(DosKernel& kernel, LocalFiles& local)
{
    return std::make_unique<MsDosCommand>(kernel, local);
}

}  // namespace sim
