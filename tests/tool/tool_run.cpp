/*
 * Runs a program as a child process and hands back its exit code and what it wrote, and prepares
 * the files and expected values that tests compare with. Constructing a ToolProcess forks and
 * execs the program with its output going to files in a scratch directory of its own. finish()
 * waits for the end and then reads those files; the destructor kills a child that was not
 * finished. runTool and runProgram do both steps in one expression.
 */
#include "tool_run.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>

namespace tooltest {
namespace {

// Real time, counted by alarm(). A program killed by it is reported with exit code -1.
constexpr unsigned runLimitSeconds = 60;

std::string readAndRemove(const std::string& path)
{
    std::string text = fileBytes(path);
    std::filesystem::remove(path);
    return text;
}

}  // namespace

ToolProcess::ToolProcess(const std::string& program, const std::vector<std::string>& arguments,
                         const std::string& standardOutput)
{
    // An empty path stands for a file of our own; finish() relies on this flag to know whether the
    // output may be read and removed.
    ownOutput_ = standardOutput.empty();
    outPath_ = ownOutput_ ? outputs_.path("out") : standardOutput;
    errPath_ = outputs_.path("err");
    pid_ = fork();
    if (pid_ < 0) throw std::runtime_error("cannot fork");
    if (pid_ == 0) {
        int in = ::open("/dev/null", O_RDONLY);
        // Another's file is opened without O_CREAT or O_TRUNC, so it has to exist and keeps its
        // content at the start.
        int out = ownOutput_ ? ::open(outPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644)
                             : ::open(outPath_.c_str(), O_WRONLY);
        int err = ::open(errPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(in, 0);
        dup2(out, 1);
        dup2(err, 2);
        std::vector<char*> argv;
        // execvp wants pointers to non-const characters and a null pointer at the end; the strings
        // stay alive until the exec replaces this process image.
        argv.push_back(const_cast<char*>(program.c_str()));
        for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        alarm(runLimitSeconds);  // survives exec: a program that hangs is killed
        execvp(program.c_str(), argv.data());
        // Reached only when the exec failed; 127 is what a shell gives for a command it cannot
        // find. _exit skips the exit handlers and the flushing of buffers copied from the parent,
        // which would otherwise happen twice.
        _exit(127);
    }
}

ToolProcess::~ToolProcess()
{
    // After finish() the pid has been reaped and may belong to another process, so it must not be
    // signalled.
    if (pid_ > 0 && !finished_) {
        ::kill(pid_, SIGKILL);
        // Reaps the child, so it is gone before outputs_ removes its directory.
        waitpid(pid_, nullptr, 0);
    }
}

// For use before finish(), while the pid is still this child's.
void ToolProcess::signal(int number) const { ::kill(pid_, number); }

ToolRun ToolProcess::finish()
{
    int status = 0;
    // Waits first, so the files are complete when they are read. They are removed as they are
    // read, so finish() is for one call.
    waitpid(pid_, &status, 0);
    finished_ = true;
    ToolRun run;
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (ownOutput_) run.out = readAndRemove(outPath_);  // another's file (/dev/full) is neither read nor removed
    run.err = readAndRemove(errPath_);
    return run;
}

ToolRun runTool(const std::vector<std::string>& arguments) { return ToolProcess(MORVANE_TOOL, arguments).finish(); }

ToolRun runProgram(const std::string& program, const std::vector<std::string>& arguments)
{
    return ToolProcess(program, arguments).finish();
}

ScratchDirectory::ScratchDirectory()
{
    // mkdtemp replaces the X's in place, hence the writable string.
    std::string pattern = (std::filesystem::temp_directory_path() / "morvane-tool-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot make a scratch directory");
    path_ = pattern;
}

ScratchDirectory::~ScratchDirectory()
{
    // Errors are dropped, as an exception leaving a destructor would end the test program.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::vector<std::string> writeDisks(const mkhpfs::BuildResult& built, const ScratchDirectory& directory)
{
    std::vector<std::string> paths;
    // Images and manifest disks are paired by index, and the disk names must differ or one file
    // would overwrite another.
    for (size_t i = 0; i < built.images.size(); ++i) {
        paths.push_back(directory.path(built.manifest.disks[i].name + ".img"));
        built.images[i].writeFile(paths.back());
    }
    return paths;
}

std::string utf8FromCodePage850(const std::string& raw)
{
    static const std::map<unsigned char, std::string> characters = {
        {0x80, "\u00C7"}, {0x81, "\u00FC"}, {0x82, "\u00E9"}, {0x87, "\u00E7"}, {0x88, "\u00EA"},
        {0x90, "\u00C9"}, {0x94, "\u00F6"}, {0x99, "\u00D6"}, {0x9A, "\u00DC"}, {0xA4, "\u00F1"},
        {0xA5, "\u00D1"}, {0xE9, "\u00DA"}, {0xFE, "\u25A0"}};
    std::string text;
    // Taken as unsigned, since a signed char would put bytes from 0x80 up below zero and into the
    // ASCII branch.
    for (unsigned char c : raw) {
        if (c < 0x80) {
            text += static_cast<char>(c);
            continue;
        }
        auto found = characters.find(c);
        // A character missing from the table stops the test instead of giving a wrong expected
        // name.
        if (found == characters.end()) throw std::runtime_error("no code page 850 character in the test's table");
        text += found->second;
    }
    return text;
}

std::string fileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    // A file that cannot be opened gives an empty string, the same as an empty file.
    bytes << in.rdbuf();
    return bytes.str();
}

}  // namespace tooltest

namespace tooltest {

std::string contentOf(const mkhpfs::FileRecord& file)
{
    std::vector<uint8_t> bytes = file.expectedContent();
    return std::string(bytes.begin(), bytes.end());
}

}  // namespace tooltest
