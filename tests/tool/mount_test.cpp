// morvane mount: a builder volume served through FUSE and looked at with
// ordinary tools (find, stat, cmp, getfattr), checked against the manifest.
// Skipped, and shown as skipped, where /dev/fuse or fusermount3 is missing.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <thread>

#include "host_name.h"
#include "test_disks.h"
#include "tool_run.h"

namespace {

using tooltest::runProgram;
using tooltest::runTool;

// A 3-level directory, long and accented names (one too long for Linux in
// UTF-8), a file with a two-level allocation tree, extended attributes in
// the FileNode and outside it, a MODE attribute and a read-only file.
const std::string description = testdisks::oneVolumeDisk(
    "    file A/B/C/DEEP.TXT size=300 content=text time=2001-02-03T04:05:06\n"
    "    file \"A/caf\\x82 cr\\x88me br\\x81l\\x82e.txt\" size=1000 content=text\n"
    "    file \"A/" +
        std::string(250, 'n') +
        "\\x82\\x82\\x82\\x82\" size=10 content=text\n"
        "    file BIG/TREE2.BIN size=2M runs=500\n"
        "    file BIG/PLAIN.BIN size=3M\n"
        "    file EA/RUN.SH size=50 content=text mode=0750 ea=AUTHOR:tester\n"
        "    file EA/OUTSIDE.TXT size=20 content=text ea=NOTE:kept_outside,.TYPE:text eaoutside\n"
        "    file RO.TXT size=10 content=text attr=21\n"
        "    dir EMPTY",
    "label=MOUNTED");

// The device must exist as a character device and fusermount3 must run. The device is tested
// first, so no program is started where it is missing.
bool fuseAvailable()
{
    struct stat device {};
    return ::stat("/dev/fuse", &device) == 0 && S_ISCHR(device.st_mode) &&
           runProgram("fusermount3", {"-V"}).exitCode == 0;
}

// A macro rather than a function, because GTEST_SKIP returns from the function it stands in: in a
// helper it would leave the helper only, and SetUp would go on.
#define SKIP_WITHOUT_FUSE()                                                                                            \
    if (!fuseAvailable()) GTEST_SKIP() << "no /dev/fuse or fusermount3 here: the mount cannot be tried"

// Asks the kernel's mount table instead of the mount point itself, so the answer does not depend
// on the FUSE server replying. The second field of a line is the mount point. The kernel writes a
// blank in a path as \040, so mountPoint must contain none.
bool isMounted(const std::string& mountPoint)
{
    std::ifstream mounts("/proc/self/mounts");
    for (std::string device, point, rest; mounts >> device >> point && std::getline(mounts, rest);)
        if (point == mountPoint) return true;
    return false;
}

// Waits for the mount to appear or to vanish, as mounted says, and returns as soon as it has. It
// gives up after 200 rounds of 50 ms, about 10 seconds.
bool waitUntil(bool mounted, const std::string& mountPoint)
{
    for (int i = 0; i < 200; ++i) {
        if (isMounted(mountPoint) == mounted) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

// The manifest path as the mount shows it: UTF-8, each component cut to
// what Linux takes.
std::string hostPath(const std::string& raw)
{
    std::string path, component;
    // The added slash ends the last component too, so no extra step is needed after the loop:
    // "A/B" is read as "A/B/" and gives "A", then "A/B".
    for (char c : tooltest::utf8FromCodePage850(raw) + "/") {
        if (c != '/') {
            component += c;
            continue;
        }
        // The cut applies to each component by itself, because Linux limits the length of a name
        // separately from that of the path.
        path += (path.empty() ? "" : "/") + morvane::hostName(component);
        component.clear();
    }
    return path;
}

// Two lower-case digits per byte, as getfattr prints them. The loop variable is unsigned, since a
// byte such as 0x82 would otherwise be negative and give a wrong index; it becomes "82".
std::string hexOf(const std::string& bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (unsigned char c : bytes) text += std::string{digits[c >> 4], digits[c & 15]};
    return text;
}

// The permission bits the mount shows for a file of the manifest.
unsigned expectedMode(const mkhpfs::FileRecord& file)
{
    // Without a MODE attribute a file is readable by all and writable by none.
    unsigned mode = 0444;
    // The value holds the mode as 16 bits, low byte first: 0750 is 0x01E8, stored as E8 01. It
    // must have at least two bytes. The mask drops the file type bits above the permissions.
    for (const mkhpfs::ExtendedAttribute& a : file.eas)
        if (a.name == "MODE")
            mode = (static_cast<unsigned char>(a.value[0]) | static_cast<unsigned char>(a.value[1]) << 8) & 07777;
    // The DOS read-only bit takes write permission from owner, group and others, whatever MODE
    // says.
    if (file.attributes & 0x01) mode &= ~0222u;
    return mode;
}

// The image is built and written once for the whole suite, since the tests only read it. Each test
// mounts it anew and has to unmount it before it ends, because all of them use the same mount
// point.
class Mount : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        built_ = testdisks::build(description);
        // Held by pointer so that TearDownTestSuite decides when the directory object is
        // destroyed, rather than the end of the program.
        scratch_ = new tooltest::ScratchDirectory;
        image_ = scratch_->path("disk.img");
        built_->images.at(0).writeFile(image_);
    }
    static void TearDownTestSuite()
    {
        delete scratch_;
        built_.reset();
    }

    void SetUp() override
    {
        SKIP_WITHOUT_FUSE();
        // The directory remains from one test to the next, so from the second test on mkdir fails
        // because it exists; its result is therefore not checked.
        mountPoint_ = scratch_->path("mnt");
        ::mkdir(mountPoint_.c_str(), 0755);
    }

    // morvane mount -f in the background of the test, until unmounted.
    std::unique_ptr<tooltest::ToolProcess> mountInForeground(const std::vector<std::string>& options = {})
    {
        // Options go between -f and the two paths. With -f the started process is itself the
        // server, so a test can signal it and read its exit code.
        std::vector<std::string> arguments{"mount", "-f"};
        arguments.insert(arguments.end(), options.begin(), options.end());
        arguments.insert(arguments.end(), {image_, mountPoint_});
        auto process = std::make_unique<tooltest::ToolProcess>(MORVANE_TOOL, arguments);
        // Returning earlier would let the test look into the still empty directory. The check is
        // not fatal because ASSERT macros need a function returning void.
        EXPECT_TRUE(waitUntil(true, mountPoint_)) << "the volume never appeared at " << mountPoint_;
        return process;
    }

    // The server runs until the mount is gone, so the unmount comes before the wait for its end.
    // The result carries what the server wrote, such as the --stats line.
    tooltest::ToolRun unmount(tooltest::ToolProcess& process)
    {
        EXPECT_EQ(runProgram("fusermount3", {"-u", mountPoint_}).exitCode, 0);
        return process.finish();
    }

    const mkhpfs::VolumeManifest& volume() const { return built_->manifest.volumes.at(0); }
    // Where a manifest path is found under the mount point.
    std::string at(const std::string& raw) const { return mountPoint_ + "/" + hostPath(raw); }

    static std::shared_ptr<const mkhpfs::BuildResult> built_;
    static tooltest::ScratchDirectory* scratch_;
    static std::string image_;
    std::string mountPoint_;
};
std::shared_ptr<const mkhpfs::BuildResult> Mount::built_;
tooltest::ScratchDirectory* Mount::scratch_ = nullptr;
std::string Mount::image_;

// The figures --stats gives at the end: the bytes of the replies that named
// the image file's bytes, and those the simulated PC read.
std::pair<uint64_t, uint64_t> servedBytes(const std::string& err)
{
    // The type is unsigned long long because %llu demands it; uint64_t can be another type of the
    // same size.
    unsigned long long named = 0, copied = 0;
    size_t at = err.find("morvane: mount: ");
    // Both numbers must be read. Otherwise the test is marked as failed, and the figures not read
    // are returned as 0.
    if (at == std::string::npos ||
        std::sscanf(err.c_str() + at, "morvane: mount: %llu bytes named in the image file, %llu read by", &named,
                    &copied) != 2)
        ADD_FAILURE() << "no figures in: " << err;
    return {named, copied};
}

TEST_F(Mount, FindAndStatShowTheManifestsTreeAndCmpItsBytes)
{
    auto process = mountInForeground({"--stats"});
    // Prints path relative to the mount point, type, size, modification time, access time and
    // octal mode. -mindepth 1 leaves out the mount point itself.
    tooltest::ToolRun found = runProgram("find", {mountPoint_, "-mindepth", "1", "-printf", "%P|%y|%s|%T@|%A@|%m\\n"});
    ASSERT_EQ(found.exitCode, 0) << found.err;
    std::map<std::string, std::string> shown;
    // The path up to the first bar is the key; the remaining fields stay one string and are
    // compared together.
    for (const std::string& line : tooltest::linesOf(found.out))
        shown[line.substr(0, line.find('|'))] = line.substr(line.find('|') + 1);

    size_t expected = 0;
    for (const mkhpfs::DirectoryRecord& d : volume().directories) {
        // The root has an empty path and was left out of find's output too.
        if (d.path.empty()) continue;
        ++expected;
        std::string t = std::to_string(d.time);
        // Directories show size 0, mode 555 and the same time twice. If find did not print a path,
        // the subscript inserts an empty string, so the comparison fails under that directory's
        // name.
        EXPECT_EQ(shown[hostPath(d.path)], "d|0|" + t + ".0000000000|" + t + ".0000000000|555") << d.path;
    }
    bool shortened = false, twoLevels = false;
    for (const mkhpfs::FileRecord& f : volume().files) {
        ++expected;
        std::string t = std::to_string(f.time);
        std::ostringstream mode;
        mode << std::oct << expectedMode(f);
        EXPECT_EQ(shown[hostPath(f.path)],
                  "f|" + std::to_string(f.size) + "|" + t + ".0000000000|" + t + ".0000000000|" + mode.str())
            << f.path;
        // One file is reused for each comparison. The stream that fills it is a temporary, closed
        // before cmp starts.
        std::string expectedBytes = scratch_->path("expected");
        std::ofstream(expectedBytes, std::ios::binary) << tooltest::contentOf(f);
        tooltest::ToolRun compared = runProgram("cmp", {expectedBytes, at(f.path)});
        EXPECT_EQ(compared.exitCode, 0) << f.path << ": " << compared.out << compared.err;
        // The long name has 250 letters and four accented ones that take two bytes each in UTF-8,
        // 258 bytes against the Linux limit of 255. For it alone the two paths need to differ.
        shortened = shortened || hostPath(f.path) != tooltest::utf8FromCodePage850(f.path);
        twoLevels = twoLevels || f.treeLevels == 2;
    }
    // Catches entries that the mount shows but the manifest does not have.
    EXPECT_EQ(shown.size(), expected) << found.out;
    EXPECT_TRUE(shortened && twoLevels) << "the fixture has a name too long for Linux and a two-level tree";
    tooltest::ToolRun run = unmount(*process);
    EXPECT_EQ(run.exitCode, 0);
    uint64_t total = 0;
    // cmp has read each file to its end, so the sum of the sizes is the least that must have been
    // served.
    for (const mkhpfs::FileRecord& f : volume().files) total += f.size;
    auto [named, copied] = servedBytes(run.err);
    EXPECT_GE(named, total) << "every file's bytes were named where they lie in the image";
    EXPECT_EQ(copied, 0u) << run.err;
}

// An image cut short in the middle of a file's data: what the image holds
// reads right; the bytes past its end are read by the simulated PC, which
// cannot find them, and the read fails with EIO as morvane cat fails.
TEST_F(Mount, ReadsOfAnImageCutShortFailWithEioPastItsEnd)
{
    const mkhpfs::FileRecord* plain = nullptr;
    for (const mkhpfs::FileRecord& f : volume().files)
        if (f.path == "BIG/PLAIN.BIN") plain = &f;
    ASSERT_NE(plain, nullptr);
    // With a single run the file lies in one piece in the image, so a position in the file
    // translates directly into the place to cut.
    ASSERT_EQ(plain->runs.size(), 1u);
    const mkhpfs::Run& run = plain->runs.front();
    // Run lengths count sectors. The 3M file has 6144 of them, so 3072 sectors or 1572864 bytes
    // are kept; halving before multiplying keeps the cut on a sector boundary.
    const uint64_t keptBytes = uint64_t{run.length / 2} * 512;  // of the file, in the image still
    std::string cut = scratch_->path("cut.img");
    built_->images.at(0).writeFile(cut);
    // Run positions count from the start of the volume, so the volume's own start is added to get
    // the position in the image.
    ASSERT_EQ(::truncate(cut.c_str(), static_cast<off_t>((volume().start + run.diskSector) * 512 + keptBytes)), 0);
    ASSERT_FALSE(runTool({"cat", cut, "BIG/PLAIN.BIN"}).exitCode == 0) << "morvane cat fails as well";

    // mountInForeground always mounts the intact image_, so the cut one is started by hand here.
    auto process = std::make_unique<tooltest::ToolProcess>(
        MORVANE_TOOL, std::vector<std::string>{"mount", "-f", "--stats", cut, mountPoint_});
    ASSERT_TRUE(waitUntil(true, mountPoint_));
    const std::string content = tooltest::contentOf(*plain);
    int fd = ::open(at(plain->path).c_str(), O_RDONLY);
    ASSERT_GE(fd, 0) << std::strerror(errno);
    // Reads the first half of what was kept, which ends far before the cut.
    std::string head(keptBytes / 2, '\0');
    EXPECT_EQ(::pread(fd, head.data(), head.size(), 0), static_cast<ssize_t>(head.size()));
    EXPECT_TRUE(head == content.substr(0, head.size()));
    // Starts exactly at the cut. A read beginning before it could return the bytes still there as
    // a short count instead of -1.
    std::string rest(content.size() - keptBytes, '\0');
    // Cleared so that a value left by an earlier call cannot pass for the error of this read.
    errno = 0;
    EXPECT_EQ(::pread(fd, rest.data(), rest.size(), static_cast<off_t>(keptBytes)), -1);
    EXPECT_EQ(errno, EIO);
    ::close(fd);
    tooltest::ToolRun ended = unmount(*process);
    EXPECT_EQ(ended.exitCode, 0);
    EXPECT_GT(servedBytes(ended.err).first, 0u) << "what the image holds was named there";
}

TEST_F(Mount, GetfattrShowsTheExtendedAttributesAndStatfsTheFreeSpace)
{
    auto process = mountInForeground();
    size_t withAttributes = 0;
    for (const mkhpfs::FileRecord& f : volume().files) {
        // "-m -" asks for attributes of every namespace, hex makes binary values comparable, and
        // --absolute-names keeps the leading slash in the heading.
        tooltest::ToolRun listed =
            runProgram("getfattr", {"--absolute-names", "-d", "-m", "-", "-e", "hex", at(f.path)});
        ASSERT_EQ(listed.exitCode, 0) << listed.err;
        std::string expected;
        // For a file without attributes getfattr prints nothing at all, not even the heading, so
        // the expected text stays empty.
        if (!f.eas.empty()) expected = "# file: " + at(f.path) + "\n";
        std::map<std::string, std::string> sorted;  // getfattr sorts the names
        // Linux keeps free-form attributes under "user.". MODE is one of f.eas, so it is expected
        // here as well as in the permission bits.
        for (const mkhpfs::ExtendedAttribute& a : f.eas) sorted["user." + a.name] = "0x" + hexOf(a.value);
        for (const auto& [name, value] : sorted) expected += name + "=" + value + "\n";
        if (!f.eas.empty()) expected += "\n";
        EXPECT_EQ(listed.out, expected) << f.path;
        withAttributes += f.eas.empty() ? 0 : 1;
    }
    // RUN.SH and OUTSIDE.TXT. Without this count the loop would also pass if the manifest listed
    // no attributes.
    EXPECT_EQ(withAttributes, 2u);

    // Prints block size, total blocks and free blocks. With 512-byte blocks the last two equal the
    // manifest's sector counts.
    tooltest::ToolRun statfs = runProgram("stat", {"-f", "-c", "%S %b %f", mountPoint_});
    EXPECT_EQ(statfs.out,
              "512 " + std::to_string(volume().sectorCount) + " " + std::to_string(volume().freeSectors) + "\n");
    EXPECT_EQ(unmount(*process).exitCode, 0);
}

TEST_F(Mount, RefusesEveryWriteWithEROFS)
{
    auto process = mountInForeground();
    std::string file = at("RO.TXT"), directory = at("A");
    // Each attempt's errno, or 0 when it succeeded.
    auto failure = [](int result) { return result == -1 ? errno : 0; };
    // The attempts are only stored here and run in the loop below, each with a name for the
    // failure message.
    const std::pair<const char*, std::function<int()>> attempts[] = {
        {"open for writing", [&] { return failure(::open(at("A/B/C/DEEP.TXT").c_str(), O_WRONLY)); }},
        {"create", [&] { return failure(::open((directory + "/NEW").c_str(), O_WRONLY | O_CREAT, 0644)); }},
        {"mkdir", [&] { return failure(::mkdir((directory + "/NEWDIR").c_str(), 0755)); }},
        {"unlink", [&] { return failure(::unlink(file.c_str())); }},
        {"rename", [&] { return failure(::rename(file.c_str(), (directory + "/X").c_str())); }},
        {"chmod", [&] { return failure(::chmod(file.c_str(), 0644)); }},
    };
    for (const auto& [what, attempt] : attempts) {
        int error = attempt();
        EXPECT_EQ(error, EROFS) << what << ": " << std::strerror(error);
    }
    // Looks through the mount after unlink and rename were refused: the file must still be under
    // its old name with its 10 bytes.
    EXPECT_EQ(tooltest::fileBytes(file).size(), 10u) << "the file is still there, unchanged";
    EXPECT_EQ(unmount(*process).exitCode, 0);
}

TEST_F(Mount, TwoReadersAtOnceBothGetTheirBytesThroughThePageCacheAndPastIt)
{
    std::vector<const mkhpfs::FileRecord*> big;
    // 2 << 20 is 2097152, exactly the size of TREE2.BIN, hence "at least"; PLAIN.BIN is the other
    // file found.
    for (const mkhpfs::FileRecord& f : volume().files)
        if (f.size >= (2u << 20)) big.push_back(&f);
    ASSERT_EQ(big.size(), 2u);
    // The first pass has no options and goes through the page cache; the second passes reads
    // directly to the server.
    for (const std::vector<std::string>& options : {std::vector<std::string>{}, {"--direct-io"}}) {
        auto process = mountInForeground(options);
        std::vector<std::unique_ptr<tooltest::ToolProcess>> readers;
        // Two rounds over two files start four cmp processes, so each file is read twice at the
        // same time and beside the other.
        for (int round = 0; round < 2; ++round)
            for (const mkhpfs::FileRecord* f : big) {
                // The number of readers so far, 0 to 3, gives each its own file, so none is
                // rewritten while a running cmp reads it.
                std::string expected = scratch_->path("expected-" + std::to_string(readers.size()));
                std::ofstream(expected, std::ios::binary) << tooltest::contentOf(*f);
                readers.push_back(
                    std::make_unique<tooltest::ToolProcess>("cmp", std::vector<std::string>{expected, at(f->path)}));
            }
        // Waiting begins only after all have been started; waiting in the loop above would run
        // them one after another.
        for (auto& reader : readers) {
            tooltest::ToolRun compared = reader->finish();
            EXPECT_EQ(compared.exitCode, 0) << options.size() << " options: " << compared.out << compared.err;
        }
        EXPECT_EQ(unmount(*process).exitCode, 0);
    }
}

// Under --direct-io every read reaches the server as asked, so the order of
// the reads decides what the reading ahead does: runs that follow each
// other, jumps back and forth, a change of size, the end of the file.
TEST_F(Mount, DirectIoGivesTheFilesBytesForReadsInAnyOrder)
{
    const mkhpfs::FileRecord* tree = nullptr;
    for (const mkhpfs::FileRecord& f : volume().files)
        if (f.treeLevels == 2) tree = &f;
    ASSERT_NE(tree, nullptr);
    const std::string content = tooltest::contentOf(*tree);
    const size_t end = content.size();
    auto process = mountInForeground({"--direct-io"});
    struct stat st {};
    ASSERT_EQ(::stat(at(tree->path).c_str(), &st), 0);
    EXPECT_EQ(st.st_blksize, 1 << 20) << "cat and cp then ask for FUSE's largest requests";

    int fd = ::open(at(tree->path).c_str(), O_RDONLY);
    ASSERT_GE(fd, 0) << std::strerror(errno);
    struct Read {
        size_t offset, size;
    };
    std::vector<Read> reads;
    // Six reads at 0, 65536 and so on up to 327680, each starting where the one before ended.
    for (size_t at = 0; at < 6 * 65536; at += 65536) reads.push_back({at, 65536});                  // following on
    reads.push_back({4096, 65536});                                                                 // back
    // Four reads from 1000000 to 1399996, whose odd length makes the later ones start off any
    // sector or page boundary.
    for (size_t at = 1000000; at < 1000000 + 4 * 99999; at += 99999) reads.push_back({at, 99999});  // on, unaligned
    // Ends at 700000 + 131072 = 831072, where the next read begins, so that one follows on with a
    // smaller size.
    reads.push_back({700000, 131072});     // back, another size
    reads.push_back({831072, 65536});      // on, smaller
    reads.push_back({end - 3000, 65536});  // over the end
    reads.push_back({end, 4096});          // at the end
    reads.push_back({0, 300});             // the start again
    // 131072 bytes, as large as the largest read in the list; a larger one would need a larger
    // buffer.
    std::vector<char> buffer(1 << 17);
    for (const Read& r : reads) {
        ssize_t got = ::pread(fd, buffer.data(), r.size, static_cast<off_t>(r.offset));
        // The offset is tested first because end - r.offset is unsigned and would wrap for an
        // offset past the end. At end - 3000 a request for 65536 bytes gives 3000, at end it gives
        // 0.
        size_t expected = r.offset >= end ? 0 : std::min(r.size, end - r.offset);
        ASSERT_EQ(got, static_cast<ssize_t>(expected)) << "at " << r.offset;
        EXPECT_TRUE(std::equal(buffer.begin(), buffer.begin() + got, content.begin() + static_cast<long>(r.offset)))
            << r.size << " bytes at " << r.offset;
    }
    // A private mapping (as exec makes) still reads through the page cache.
    void* mapped = ::mmap(nullptr, end, PROT_READ, MAP_PRIVATE, fd, 0);
    // mmap reports failure with MAP_FAILED, which is not a null pointer.
    ASSERT_NE(mapped, MAP_FAILED) << std::strerror(errno);
    EXPECT_EQ(std::memcmp(mapped, content.data(), end), 0);
    ::munmap(mapped, end);
    ::close(fd);
    // The mapping and the descriptor are released first: an open file keeps the mount busy and
    // fusermount3 would refuse to unmount it.
    EXPECT_EQ(unmount(*process).exitCode, 0);
}

TEST_F(Mount, EndsCleanlyOnSigintAndSigterm)
{
    // The first signal ends the server, so each signal gets a mount of its own.
    for (int number : {SIGINT, SIGTERM}) {
        auto process = mountInForeground();
        // fusermount3 is not called here: the server itself has to take the mount down before it
        // exits with 0.
        process->signal(number);
        tooltest::ToolRun run = process->finish();
        EXPECT_EQ(run.exitCode, 0) << strsignal(number) << ": " << run.err;
        EXPECT_TRUE(waitUntil(false, mountPoint_)) << strsignal(number) << " left the mount behind";
    }
}

TEST_F(Mount, RunsInTheBackgroundUntilUnmounted)
{
    // Without -f the command returns while the volume stays mounted. "MOUNTED:" selects the volume
    // by the label given in the description.
    tooltest::ToolRun run = runTool({"mount", image_, "MOUNTED:", mountPoint_});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, "");
    // Asked once and without waiting, because the mount must already be there when the command
    // returns.
    ASSERT_TRUE(isMounted(mountPoint_)) << "mounted once the command returns";
    EXPECT_EQ(tooltest::fileBytes(at("RO.TXT")).size(), 10u);
    // There is no ToolProcess for the background server, so unmount() cannot be used and the mount
    // table alone shows the end.
    EXPECT_EQ(runProgram("fusermount3", {"-u", mountPoint_}).exitCode, 0);
    EXPECT_TRUE(waitUntil(false, mountPoint_));
}

}  // namespace
