/*
 * Formats a FAT partition by running mkfs.fat on a temporary file of the partition's size and
 * copying the outcome into the disk image. formatFatPartition drives the steps: it finds the
 * program, turns the description and the placement into arguments, runs the program to its end and
 * copies the file back, starting at the partition's first sector. A step that fails throws
 * std::runtime_error.
 */
#include "mkhpfs/fat_format.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

extern char** environ;

namespace mkhpfs {

int fatBitsForType(uint8_t type)
{
    switch (type) {
    case 0x01: return 12;
    case 0x0B:
    case 0x0C: return 32;
    default: return 16;
    }
}

std::string findMkfsFat()
{
    // The variable's value is returned unchecked. An empty one ends in formatFatPartition's
    // not-found error, and a bare name works because runProgram searches PATH.
    if (const char* given = std::getenv("MKFS_FAT")) return given;
    for (const char* path : {"/usr/sbin/mkfs.fat", "/sbin/mkfs.fat"})
        if (access(path, X_OK) == 0) return path;
    return "";
}

namespace {

// A temporary file that is removed when it goes out of scope.
class TempFile {
public:
    explicit TempFile(uint64_t bytes)
    {
        const char* dir = std::getenv("TMPDIR");
        path_ = std::string(dir && *dir ? dir : "/tmp") + "/mkhpfs-fat-XXXXXX";
        int fd = mkstemp(path_.data());
        if (fd < 0) throw std::runtime_error("cannot create a temporary file for mkfs.fat");
        // Sets the length without writing data, so mkfs.fat finds a file as large as the partition
        // that reads as zeros.
        bool sized = ftruncate(fd, static_cast<off_t>(bytes)) == 0;
        close(fd);
        if (!sized) throw std::runtime_error("cannot size the temporary file for mkfs.fat");
    }
    ~TempFile() { unlink(path_.c_str()); }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

void runProgram(const std::vector<std::string>& arguments)
{
    std::vector<char*> argv;
    // The pointers lead into the caller's strings, which must stay unchanged until the program is
    // started; the null added below ends the list.
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    int started = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (started != 0) throw std::runtime_error("cannot run " + arguments[0]);
    int status = 0;
    // A program killed by a signal has no exit code, so WIFEXITED is asked before WEXITSTATUS.
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error(arguments[0] + " failed");
}

void copyIntoImage(const std::string& path, uint64_t start, uint64_t sectors, DiskImage& image)
{
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) throw std::runtime_error("cannot read back " + path);
    std::vector<uint8_t> chunk(128 * 512);
    for (uint64_t done = 0; done < sectors;) {
        uint64_t count = std::min<uint64_t>(128, sectors - done);
        size_t got = std::fread(chunk.data(), 1, count * 512, file);
        if (got != count * 512) {
            std::fclose(file);
            throw std::runtime_error("short read from " + path);
        }
        bool anything = false;
        for (size_t i = 0; i < got && !anything; ++i) anything = chunk[i] != 0;
        // An all-zero chunk is skipped, which counts on those sectors of the image already reading
        // as zero. 300 sectors go as chunks of 128, 128 and 44.
        if (anything) image.writeSectors(start + done, chunk.data(), count);
        done += count;
    }
    std::fclose(file);
}

}  // namespace

void formatFatPartition(const FatDescription& described, const FatPlacement& where, DiskImage& image)
{
    std::string program = findMkfsFat();
    if (program.empty())
        throw std::runtime_error("mkfs.fat (dosfstools) is needed for FAT partitions but was not found");
    int bits = described.bits ? described.bits : fatBitsForType(where.type);
    char volumeId[16];
    // mkfs.fat reads -i as hexadecimal, so 1A2Bh is passed as 00001A2B.
    std::snprintf(volumeId, sizeof volumeId, "%08X", described.volumeId);
    TempFile temp(where.sectors * 512);
    std::vector<std::string> arguments = {
        program, "--invariant",
        "-i",    volumeId,
        "-F",    std::to_string(bits),
        "-g",    std::to_string(where.heads) + "/" + std::to_string(where.sectorsPerTrack),
        "-h",    std::to_string(where.start),
        "-M",    "0xF8",
        "-D",    "0x80"};
    if (!described.label.empty()) {
        arguments.push_back("-n");
        arguments.push_back(described.label);
    }
    arguments.push_back(temp.path());
    runProgram(arguments);
    copyIntoImage(temp.path(), where.start, where.sectors, image);
}

}  // namespace mkhpfs
