/*
 * Moves files into and out of FAT images by running mcopy as a child process, using plain host
 * reads and writes for the other end.
 */
#include "host_files.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "process.h"

namespace fs = std::filesystem;

namespace dosrun {

bool fileExists(const std::string& path) { return !path.empty() && fs::is_regular_file(path); }

std::string readWholeFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

bool writeWholeFile(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out << bytes;
    return static_cast<bool>(out);
}

void quietMtools() { setenv("MTOOLS_SKIP_CHECK", "1", 1); }

bool mcopyToImage(const std::string& image, const std::string& hostPath, const std::string& dosName, std::string& error)
{
    // -o overwrites an existing DOS file without asking; the child has no terminal input to answer
    // with.
    ProcessResult r = runProcess({"mcopy", "-o", "-i", image, hostPath, "::" + dosName}, 30);
    if (r.exitCode == 0) return true;
    error = "mcopy " + hostPath + " failed: " + r.output;
    return false;
}

std::string mcopyFromImage(const std::string& imageSpec, const std::string& dosPath, const std::string& scratch)
{
    std::error_code ignored;
    // Callers reuse one scratch name, so a leftover from an earlier read is cleared first.
    fs::remove(scratch, ignored);
    ProcessResult r = runProcess({"mcopy", "-n", "-i", imageSpec, "::" + dosPath, scratch}, 30);
    // A failed copy and an empty DOS file both come back as empty text.
    if (r.exitCode != 0) return {};
    std::string bytes = readWholeFile(scratch);
    fs::remove(scratch, ignored);
    return bytes;
}

}  // namespace dosrun
