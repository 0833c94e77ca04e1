#define FUSE_USE_VERSION 31
#include "fuse_volume.h"

#include <fuse.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <set>

#include "extended_attributes.h"
#include "host_name.h"
#include "image_extents.h"
#include "read_ahead.h"
#include "read_stats.h"

namespace morvane {
namespace {

constexpr double cacheSeconds = 3600;  // the image does not change under the mount
constexpr const char* xattrPrefix = "user.";

// Asked of cat, cp and the like as the size of their reads under direct
// I/O: the kernel hands each on in requests of up to largestSplicedReply().
constexpr blksize_t directIoBlockSize = 1 << 20;

// The largest read to ask of the kernel, so that every reply of the image
// file's bytes can be spliced whole: FUSE's pipe must hold the reply's
// header and every page its bytes touch (they seldom begin at a page, and
// each run of the file may begin a new one), and a pipe grows to
// pipe-max-size at most (1 MiB unless the administrator changed it). Half
// of that leaves room for both. A reply that does not fit is copied instead.
unsigned largestSplicedReply()
{
    constexpr unsigned largest = 1u << 20, smallest = 128u << 10;
    unsigned long pipeLimit = largest;
    std::ifstream("/proc/sys/fs/pipe-max-size") >> pipeLimit;
    return static_cast<unsigned>(std::clamp<unsigned long>(pipeLimit / 2, smallest, largest));
}

class FuseVolume;

// An open file: where its data lies (the cursor keeps the run last read)
// and, under direct I/O, what was read ahead of its reader.
struct OpenFile {
    OpenFile(FuseVolume& volume, const Entry& file);

    Entry entry;
    ReadCursor cursor;
    ReadAhead ahead;
};

class FuseVolume {
public:
    FuseVolume(VolumeSession& session, bool directIo, unsigned largestRead)
        : session_(session),
          image_(*session.machine().disks()[session.volume().disk].image),
          directIo_(directIo),
          largestRead_(largestRead)
    {}
    FuseVolume(const FuseVolume&) = delete;
    FuseVolume& operator=(const FuseVolume&) = delete;
    // Files still open when a signal ended the mount: their threads reading
    // ahead stop before the simulated PC goes away.
    ~FuseVolume()
    {
        for (OpenFile* file : open_) delete file;
    }

    static FuseVolume& current() { return *static_cast<FuseVolume*>(fuse_get_context()->private_data); }

    // The largest read the kernel asks for.
    unsigned largestRead() const { return largestRead_; }

    // "morvane: mount: N bytes named in the image file, M read by the
    // simulated PC", then its BIOS reads, on standard error.
    void reportStats()
    {
        std::fprintf(stderr, "morvane: mount: %llu bytes named in the image file, %llu read by the simulated PC\n",
                     static_cast<unsigned long long>(namedBytes_.load()),
                     static_cast<unsigned long long>(copiedBytes_.load()));
        reportReadStats(session_.machine(), namedBytes_ + copiedBytes_);
    }

    int getattr(const char* path, struct stat* st)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        Entry entry{};
        if (int error = find(path, entry)) return -error;
        describe(entry, *st);
        return 0;
    }

    int readdir(const char* path, void* buffer, fuse_fill_dir_t fill)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        Entry directory{};
        if (int error = find(path, directory)) return -error;
        if (!directory.isDirectory()) return -ENOTDIR;
        std::vector<Entry> entries;
        bool complete = session_.reader().list(directory, entries);
        session_.reader().takeProblems();
        fill(buffer, ".", nullptr, 0, static_cast<fuse_fill_dir_flags>(0));
        fill(buffer, "..", nullptr, 0, static_cast<fuse_fill_dir_flags>(0));
        std::string prefix = std::strcmp(path, "/") == 0 ? "/" : std::string(path) + "/";
        for (const Entry& e : entries) {
            std::string name = session_.hostNameOf(e);
            entries_[prefix + name] = e;
            struct stat st {};
            describe(e, st);
            if (fill(buffer, name.c_str(), &st, 0, static_cast<fuse_fill_dir_flags>(0)) != 0) break;
        }
        return complete ? 0 : -EIO;
    }

    int open(const char* path, fuse_file_info* info)
    {
        if ((info->flags & O_ACCMODE) != O_RDONLY) return -EROFS;
        std::lock_guard<std::mutex> lock(mutex_);
        Entry entry{};
        if (int error = find(path, entry)) return -error;
        if (entry.isDirectory()) return -EISDIR;
        auto* file = new OpenFile(*this, entry);
        setOpen(file, true);
        info->fh = reinterpret_cast<uint64_t>(file);
        info->keep_cache = 1;
        info->direct_io = directIo_ ? 1 : 0;
        return 0;
    }

    // The reply names the bytes where they lie in the image file, when the
    // driver's mapping finds them all there; else it is the buffer the
    // simulated PC read them into. FUSE writes it out and frees it. Under
    // direct I/O the reply goes straight to the reader's buffer, and the
    // next pieces are read ahead meanwhile; through the page cache the
    // kernel does its own reading ahead.
    int read(fuse_bufvec** reply, size_t size, off_t offset, fuse_file_info* info)
    {
        OpenFile& file = *reinterpret_cast<OpenFile*>(info->fh);
        if ((*reply = fromImage(file, static_cast<uint64_t>(offset), size)) != nullptr) {
            namedBytes_ += fuse_buf_size(*reply);
            return 0;
        }
        uint8_t* bytes = nullptr;
        long got = -1;
        if (directIo_) {
            got = file.ahead.take(static_cast<uint64_t>(offset), size, bytes);
        } else if ((bytes = static_cast<uint8_t*>(std::malloc(size))) != nullptr) {
            got = readPiece(file, static_cast<uint64_t>(offset), bytes, size);
        }
        auto* vector = static_cast<fuse_bufvec*>(std::malloc(sizeof(fuse_bufvec)));
        if (got < 0 || vector == nullptr) {
            std::free(bytes);
            std::free(vector);
            return -EIO;
        }
        *vector = FUSE_BUFVEC_INIT(static_cast<size_t>(got));
        vector->buf[0].mem = bytes;
        *reply = vector;
        copiedBytes_ += static_cast<uint64_t>(got);
        return 0;
    }

    // A reply of up to size bytes of the file from offset as pieces of the
    // image file, which FUSE splices from the image into the reply: the
    // bytes go from the image's page cache to the reader with one copy, in
    // the kernel. Null when the bytes cannot all be found so; the simulated
    // PC then reads them, and fails where the driver would.
    fuse_bufvec* fromImage(OpenFile& file, uint64_t offset, size_t size)
    {
        if (offset >= file.entry.size || size == 0) return nullptr;
        size = static_cast<size_t>(std::min<uint64_t>(size, file.entry.size - offset));
        std::vector<ImageExtent> extents;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            bool found = locateInImage(session_.volume(), image_, file.cursor, offset, size, extents);
            session_.reader().takeProblems();
            if (!found) return nullptr;
        }
        if (!image_.holds(extents.back().offset + extents.back().size)) return nullptr;
        size_t bytes = sizeof(fuse_bufvec) + (extents.size() - 1) * sizeof(fuse_buf);
        auto* vector = static_cast<fuse_bufvec*>(std::malloc(bytes));
        if (vector == nullptr) return nullptr;
        *vector = FUSE_BUFVEC_INIT(0);
        vector->count = extents.size();
        for (size_t i = 0; i < extents.size(); ++i) {
            fuse_buf& piece = vector->buf[i];
            piece = fuse_buf{};
            piece.size = extents[i].size;
            piece.flags = static_cast<fuse_buf_flags>(FUSE_BUF_IS_FD | FUSE_BUF_FD_SEEK);
            piece.fd = image_.descriptor();
            piece.pos = static_cast<off_t>(extents[i].offset);
        }
        return vector;
    }

    // Up to count bytes of the file from offset, on the simulated PC.
    long readPiece(OpenFile& file, uint64_t offset, uint8_t* destination, size_t count)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        long got = session_.reader().readAt(file.cursor, offset, destination, count);
        session_.reader().takeProblems();
        return got;
    }

    int release(fuse_file_info* info)
    {
        auto* file = reinterpret_cast<OpenFile*>(info->fh);
        setOpen(file, false);
        delete file;
        return 0;
    }

    int statfs(struct statvfs* st)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        VolumeRecord& record = *session_.volume().record;
        countFreeSectors(record);
        session_.reader().takeProblems();
        *st = {};
        st->f_bsize = st->f_frsize = 512;
        st->f_blocks = record.sectorCount.value;
        st->f_bfree = st->f_bavail = record.freeSectors == notCounted() ? 0 : record.freeSectors.value;
        st->f_namemax = hostNameLimit;
        st->f_flag = ST_RDONLY;
        return 0;
    }

    int getxattr(const char* path, const char* name, char* value, size_t size)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        std::vector<ExtendedAttribute> attributes;
        if (int error = attributesOf(path, attributes)) return -error;
        for (const ExtendedAttribute& a : attributes) {
            if (xattrName(a) != name) continue;
            if (size == 0) return static_cast<int>(a.value.size());
            if (size < a.value.size()) return -ERANGE;
            std::memcpy(value, a.value.data(), a.value.size());
            return static_cast<int>(a.value.size());
        }
        return -ENODATA;
    }

    int listxattr(const char* path, char* list, size_t size)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        std::vector<ExtendedAttribute> attributes;
        if (int error = attributesOf(path, attributes)) return -error;
        std::string names;
        for (const ExtendedAttribute& a : attributes) names += xattrName(a) + '\0';
        if (size == 0) return static_cast<int>(names.size());
        if (size < names.size()) return -ERANGE;
        std::memcpy(list, names.data(), names.size());
        return static_cast<int>(names.size());
    }

private:
    void setOpen(OpenFile* file, bool open)
    {
        std::lock_guard<std::mutex> lock(openMutex_);
        if (open) {
            open_.insert(file);
        } else {
            open_.erase(file);
        }
    }

    // Looks a path up, through what earlier lookups and listings found.
    int find(const char* path, Entry& entry)
    {
        auto known = entries_.find(path);
        if (known != entries_.end()) {
            entry = known->second;
            return 0;
        }
        int error = session_.lookUpQuietly(path, entry);
        std::vector<std::string> problems = session_.reader().takeProblems();
        if (error == ENOENT && !problems.empty()) return EIO;
        if (error == 0) entries_[path] = entry;
        return error;
    }

    int attributesOf(const char* path, std::vector<ExtendedAttribute>& attributes)
    {
        Entry entry{};
        if (int error = find(path, entry)) return error;
        if (entry.isRoot) return 0;
        std::vector<std::string> problems;
        bool whole = readExtendedAttributes(session_.volume(), entry, attributes, problems);
        session_.reader().takeProblems();
        return whole ? 0 : EIO;
    }

    std::string xattrName(const ExtendedAttribute& a) const { return xattrPrefix + session_.codec().toUtf8(a.name); }

    void describe(const Entry& entry, struct stat& st)
    {
        st = {};
        st.st_ino = entry.fileNode.value;
        st.st_uid = ::getuid();
        st.st_gid = ::getgid();
        st.st_mtim.tv_sec = st.st_ctim.tv_sec = entry.writeTime;
        st.st_atim.tv_sec = entry.accessTime != 0 ? entry.accessTime : entry.writeTime;
        if (entry.isDirectory()) {
            st.st_mode = S_IFDIR | 0555;
            st.st_nlink = 2;
            return;
        }
        st.st_mode = S_IFREG | permissionsOf(entry);
        st.st_nlink = 1;
        st.st_size = entry.size;
        if (directIo_) st.st_blksize = directIoBlockSize;
        st.st_blocks = (entry.size + 511) / 512;
    }

    // 0444, or the MODE attribute's bits; the read-only attribute takes
    // away every write bit.
    mode_t permissionsOf(const Entry& entry)
    {
        mode_t mode = 0444;
        if (entry.eaBytes != 0) {
            std::vector<ExtendedAttribute> attributes;
            std::vector<std::string> problems;
            readExtendedAttributes(session_.volume(), entry, attributes, problems);
            session_.reader().takeProblems();
            if (std::optional<uint32_t> bits = modePermissions(attributes)) mode = static_cast<mode_t>(*bits);
        }
        if ((entry.attributes & attributeReadOnly) != 0) mode &= ~static_cast<mode_t>(0222);
        return mode;
    }

    VolumeSession& session_;
    const MappedImage& image_;
    const bool directIo_;
    const unsigned largestRead_;
    std::atomic<uint64_t> namedBytes_{0};   // of replies that name the image file's bytes
    std::atomic<uint64_t> copiedBytes_{0};  // of replies the simulated PC read
    std::mutex mutex_;
    std::map<std::string, Entry> entries_;
    std::mutex openMutex_;
    std::set<OpenFile*> open_;
};

OpenFile::OpenFile(FuseVolume& volume, const Entry& file)
    : entry(file),
      cursor(VolumeReader::cursorFor(file)),
      ahead(file.size, [&volume, this](uint64_t offset, uint8_t* destination, size_t count) {
          return volume.readPiece(*this, offset, destination, count);
      })
{}

int opGetattr(const char* path, struct stat* st, fuse_file_info*) { return FuseVolume::current().getattr(path, st); }
int opReaddir(const char* path, void* buffer, fuse_fill_dir_t fill, off_t, fuse_file_info*, fuse_readdir_flags)
{
    return FuseVolume::current().readdir(path, buffer, fill);
}
int opOpen(const char* path, fuse_file_info* info) { return FuseVolume::current().open(path, info); }
int opRead(const char*, fuse_bufvec** reply, size_t size, off_t offset, fuse_file_info* info)
{
    return FuseVolume::current().read(reply, size, offset, info);
}
int opRelease(const char*, fuse_file_info* info) { return FuseVolume::current().release(info); }
int opStatfs(const char*, struct statvfs* st) { return FuseVolume::current().statfs(st); }
int opGetxattr(const char* path, const char* name, char* value, size_t size)
{
    return FuseVolume::current().getxattr(path, name, value, size);
}
int opListxattr(const char* path, char* list, size_t size) { return FuseVolume::current().listxattr(path, list, size); }

void* opInit(fuse_conn_info* connection, fuse_config* config)
{
    // Replies that name the image file's bytes go through a pipe; the
    // kernel copies them from the image's page cache into the reader's
    // buffer or page cache.
    connection->want |= connection->capable & FUSE_CAP_SPLICE_WRITE;
    connection->max_read = FuseVolume::current().largestRead();
    config->use_ino = 1;
    config->kernel_cache = 1;
    config->entry_timeout = config->attr_timeout = config->negative_timeout = cacheSeconds;
    return fuse_get_context()->private_data;
}

fuse_operations operations()
{
    fuse_operations ops{};
    ops.getattr = opGetattr;
    ops.readdir = opReaddir;
    ops.open = opOpen;
    ops.read_buf = opRead;
    ops.release = opRelease;
    ops.statfs = opStatfs;
    ops.getxattr = opGetxattr;
    ops.listxattr = opListxattr;
    ops.init = opInit;
    return ops;
}

}  // namespace

int serveVolume(VolumeSession& session, const ServeOptions& options)
{
    FuseVolume volume(session, options.directIo, largestSplicedReply());
    fuse_operations ops = operations();
    std::string mountOptions = "ro,default_permissions,subtype=morvane,fsname=" + options.fsName;
    mountOptions += ",max_read=" + std::to_string(volume.largestRead());
    const char* argv[] = {"morvane", "-o", mountOptions.c_str()};
    fuse_args args = FUSE_ARGS_INIT(3, const_cast<char**>(argv));
    fuse* fs = fuse_new(&args, &ops, sizeof ops, &volume);
    if (fs == nullptr) {
        complain("mount: FUSE refused the mount options");
        return exitFailure;
    }
    int status = exitFailure;
    if (fuse_mount(fs, options.mountPoint.c_str()) != 0) {
        complain("mount: " + options.mountPoint + ": cannot mount (see the line above)");
    } else {
        fuse_session* fuseSession = fuse_get_session(fs);
        resetReadStats(session.machine());
        if (fuse_daemonize(options.foreground ? 1 : 0) == 0 && fuse_set_signal_handlers(fuseSession) == 0) {
            // The loop gives the number of the signal that ended it.
            int end = fuse_loop_mt(fs, 0);
            status = end == 0 || end == SIGINT || end == SIGTERM || end == SIGHUP ? exitOk : exitFailure;
            fuse_remove_signal_handlers(fuseSession);
        }
        if (options.stats) volume.reportStats();
        fuse_unmount(fs);
    }
    fuse_destroy(fs);
    return status;
}

}  // namespace morvane
