// A DOS session on the simulated PC: command lines typed at the prompt, run
// by the shell of the chosen DOS over its kernel, giving what the user sees
// on the screen and every redirector call the command made.
//
//   sim::DosSession msdos(pc, sim::DosSystem::msDos71);
//   sim::CommandResult r = msdos.run("DIR D:\\SUB");
//   r.screen;  // " Volume in drive D is DATA\r\n ..."
//   r.calls;   // 1Bh(08h), 1Bh(00h), 05h, 05h, 1Bh(16h), 1Bh(16h), 1Ch..., 0Ch
//
// Commands: DIR [target], VOL drive:, CD path (CD drive: prints the drive's
// current directory), TYPE file, COPY file destination (the destination on
// a local drive, whose files the session keeps), MD path, DEL file, and a
// program's path ("D:\HELLO.COM"), which is loaded and not run: the
// simulated PC has no processor for it, so its image stands for its output.
#pragma once
#include <stdint.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/simdos/dir_command.h"
#include "platform/simdos/dos_kernel.h"

namespace sim {

enum class DosSystem { freeDos, msDos71 };

std::string systemName(DosSystem system);  // "FreeDOS", "MS-DOS 7.1"
std::unique_ptr<DosPersonality> personalityOf(DosSystem system);

// Files a COPY wrote to a local drive, by canonical name ("A:\FRAG.BIN").
using LocalFiles = std::map<std::string, std::vector<uint8_t>>;

struct CommandResult {
    std::string line;                     // the command line
    std::string screen;                   // what the command printed, lines ended by CR LF
    std::vector<RedirectorResult> calls;  // the redirector calls it made, in order
    std::optional<DirListing> listing;    // DIR: what it found
    // TYPE: the bytes read; COPY: what the copy got; a program: its image.
    std::vector<uint8_t> bytes;
    bool failed = false;  // the command printed an error

    std::vector<std::string> screenLines() const;
};

// The shell of one DOS: which DOS calls each command makes, and what it prints.
class CommandShell {
public:
    virtual ~CommandShell() = default;
    virtual void dir(const std::string& target, CommandResult& result) = 0;
    virtual void vol(const std::string& drive, CommandResult& result) = 0;
    virtual void cd(const std::string& path, CommandResult& result) = 0;
    virtual void type(const std::string& path, CommandResult& result) = 0;
    virtual void copy(const std::string& from, const std::string& to, CommandResult& result) = 0;
    virtual void md(const std::string& path, CommandResult& result) = 0;
    virtual void del(const std::string& path, CommandResult& result) = 0;
    virtual void runProgram(const std::string& path, CommandResult& result) = 0;
};

// FreeCOM 0.82 over the FreeDOS kernel, and COMMAND.COM over MS-DOS 7.1.
std::unique_ptr<CommandShell> freeComShell(DosKernel& kernel, LocalFiles& local);
std::unique_ptr<CommandShell> msDosShell(DosKernel& kernel, LocalFiles& local);

class DosSession {
public:
    DosSession(SimulatedPc& pc, DosSystem system);

    DosSystem system() const { return system_; }
    DosKernel& kernel() { return kernel_; }
    const LocalFiles& localFiles() const { return local_; }

    // Runs one command line. A line the session does not know is a setup
    // error (std::invalid_argument).
    CommandResult run(const std::string& line);

private:
    DosSystem system_;
    DosKernel kernel_;
    LocalFiles local_;
    std::unique_ptr<CommandShell> shell_;
};

// Shared by the shells: printing and naming.
namespace shell {
void print(CommandResult& result, const std::string& line);  // the line and CR LF
void printBytes(CommandResult& result, const std::vector<uint8_t>& bytes);
// The destination of COPY from to to: to itself, or the source's name in
// the directory to names ("A:\" or "A:").
std::string copyDestination(const std::string& from, const std::string& to);
// The directory part of a path: "D:\SUB" of "D:\SUB\X.TXT", "D:\" of "D:\X".
std::string directoryOf(const std::string& path);
// name in directory: "D:\X" in "D:\", "D:\SUB\X" in "D:\SUB".
std::string inDirectory(const std::string& directory, const std::string& name);
// "D:\SUB": the drive's current directory as a path to go back to.
std::string currentPathOf(const DosKernel& kernel, char drive);
}  // namespace shell

}  // namespace sim
