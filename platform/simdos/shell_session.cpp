/*
 * Splits a command line into words, checks that the command has its arguments, hands it to the
 * shell of the chosen DOS and adds the kernel's call log to the result. One DosSystem value picks
 * the kernel's personality, the file name table and the shell, so that they match. The path
 * helpers work on text and expect paths that begin with a drive letter and a colon.
 */
#include "platform/simdos/shell_session.h"

#include <sstream>
#include <stdexcept>

namespace sim {

std::string systemName(DosSystem system) { return system == DosSystem::freeDos ? "FreeDOS" : "MS-DOS 7.1"; }

std::unique_ptr<DosPersonality> personalityOf(DosSystem system)
{
    return system == DosSystem::freeDos ? freeDosPersonality() : msDos71Personality();
}

FileNameTable fileNameTableOf(DosSystem system)
{
    return system == DosSystem::freeDos ? freeDosFileNameTable() : identityFileNameTable();
}

// Splits at CR LF pairs; a lone CR or LF stays in its line. Empty lines are kept, but nothing is
// added after a final CR LF: "a\r\n\r\nb" gives "a", "" and "b", while "a\r\n" gives just "a".
std::vector<std::string> CommandResult::screenLines() const
{
    std::vector<std::string> lines;
    std::string current;
    for (size_t i = 0; i < screen.size(); ++i) {
        if (screen[i] == '\r' && i + 1 < screen.size() && screen[i + 1] == '\n') {
            lines.push_back(current);
            current.clear();
            ++i;
        } else {
            current.push_back(screen[i]);
        }
    }
    if (!current.empty()) lines.push_back(current);
    return lines;
}

namespace shell {

void print(CommandResult& result, const std::string& line) { result.screen += line + "\r\n"; }

void printBytes(CommandResult& result, const std::vector<uint8_t>& bytes)
{
    result.screen.append(bytes.begin(), bytes.end());
}

std::string copyDestination(const std::string& from, const std::string& to)
{
    // With no backslash or colon in the path, npos + 1 wraps to 0 and the whole text is the name.
    const std::string name = from.substr(from.find_last_of("\\:") + 1);
    if (to.size() == 2) return to + "\\" + name;
    if (to.back() == '\\') return to + name;
    return to;
}

std::string directoryOf(const std::string& path)
{
    const size_t slash = path.rfind('\\');
    if (slash == std::string::npos) return path.substr(0, 2);
    // A slash at index 2 is the root's own and must stay: "D:" without it would mean the drive's
    // current directory.
    return slash == 2 ? path.substr(0, 3) : path.substr(0, slash);
}

std::string inDirectory(const std::string& directory, const std::string& name)
{
    return directory + (directory.back() == '\\' || directory.back() == ':' ? "" : "\\") + name;
}

std::string currentPathOf(const DosKernel& kernel, char drive)
{
    return std::string(1, drive) + ":\\" + kernel.currentDirectory(drive);
}

}  // namespace shell

// The shell keeps working on kernel_ and local_, so both are declared before shell_: they are
// built first and destroyed last.
DosSession::DosSession(SimulatedPc& pc, DosSystem system)
    : system_(system),
      kernel_(pc, personalityOf(system)),
      shell_(system == DosSystem::freeDos ? freeComShell(kernel_, local_) : msDosShell(kernel_, local_))
{}

namespace {

std::string upperCased(std::string text)
{
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 0x20);
    return text;
}

}  // namespace

CommandResult DosSession::run(const std::string& line)
{
    std::istringstream words(line);
    std::string command, first, second;
    words >> command >> first >> second;
    const std::string verb = upperCased(command);
    CommandResult result;
    result.line = line;
    // Clearing here limits the log copied at the end to the calls of this one command.
    kernel_.clearCallLog();
    auto needs = [&](bool given) {
        if (!given) throw std::invalid_argument("the simulated shell needs more in: " + line);
    };
    if (verb == "DIR") {
        needs(!first.empty());
        shell_->dir(first, result);
    } else if (verb == "VOL") {
        needs(!first.empty());
        shell_->vol(first, result);
    } else if (verb == "CD" || verb == "CHDIR") {
        needs(!first.empty());
        shell_->cd(first, result);
    } else if (verb == "TYPE") {
        needs(!first.empty());
        shell_->type(first, result);
    } else if (verb == "COPY") {
        needs(!first.empty() && !second.empty());
        shell_->copy(first, second, result);
    } else if (verb == "MD" || verb == "MKDIR") {
        needs(!first.empty());
        shell_->md(first, result);
    } else if (verb == "DEL" || verb == "ERASE") {
        needs(!first.empty());
        shell_->del(first, result);
    } else if (command.size() > 2 && command[1] == ':') {
        // A bare "D:" is too short for this branch and ends in the error below.
        shell_->runProgram(command, result);
    } else {
        throw std::invalid_argument("the simulated shell does not know: " + line);
    }
    result.calls = kernel_.callLog();
    return result;
}

}  // namespace sim
