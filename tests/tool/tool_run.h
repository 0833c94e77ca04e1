// Running the built morvane as a subprocess, and the scratch directories
// and expected names the tool's tests share.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "mkhpfs/builder.h"
#include "platform/host/text_capture.h"

namespace tooltest {

struct ToolRun {
    int exitCode = -1;  // -1 when the tool died by a signal
    std::string out;
    std::string err;
};

// Runs morvane with the arguments, standard input empty, for at most a
// minute.
ToolRun runTool(const std::vector<std::string>& arguments);

// Runs another program (found on PATH) the same way.
ToolRun runProgram(const std::string& program, const std::vector<std::string>& arguments);

// A fresh directory, removed with everything in it when the object goes.
class ScratchDirectory {
public:
    ScratchDirectory();
    ~ScratchDirectory();
    ScratchDirectory(const ScratchDirectory&) = delete;
    ScratchDirectory& operator=(const ScratchDirectory&) = delete;
    std::string path(const std::string& name = "") const { return name.empty() ? path_ : path_ + "/" + name; }

private:
    std::string path_;
};

// A program started and left running: standard input empty, standard
// output to a file of its own, or opened for writing at standardOutput
// (which finish() then leaves alone), killed after a minute, or when the
// object goes before finish().
class ToolProcess {
public:
    ToolProcess(const std::string& program, const std::vector<std::string>& arguments,
                const std::string& standardOutput = "");
    ~ToolProcess();
    ToolProcess(const ToolProcess&) = delete;
    ToolProcess& operator=(const ToolProcess&) = delete;

    int pid() const { return pid_; }
    void signal(int number) const;
    // Waits for the end; what it wrote and its exit status.
    ToolRun finish();

private:
    ScratchDirectory outputs_;
    std::string outPath_, errPath_;
    bool ownOutput_ = true;
    int pid_ = -1;
    bool finished_ = false;
};

// Writes every disk of the build into the directory; returns their paths.
std::vector<std::string> writeDisks(const mkhpfs::BuildResult& built, const ScratchDirectory& directory);

// A manifest name or path (raw bytes, code page 850) in UTF-8, by a table
// of the code page's characters that the test disks use.
std::string utf8FromCodePage850(const std::string& raw);

using sim::linesOf;  // the lines of the tool's output

std::string fileBytes(const std::string& path);

// A file's bytes as the manifest regenerates them.
std::string contentOf(const mkhpfs::FileRecord& file);

}  // namespace tooltest
