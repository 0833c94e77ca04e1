// Reading one mounted volume with the driver's code: path lookup through
// findInDirectory, whole directories through the node loader and entry walk
// of the directory records, file data through readFile.
//
// Lookup goes one component at a time from the root (the driver's
// resolvePath stops at components of 80 bytes, and HPFS names reach 254).
// Listing walks the directory's B-tree in order, child before entry, so that
// it yields every entry once, sorted, at any depth; the driver's base-64
// walk cannot reach the deeper nodes of big directories of long names.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "hpfs/file_read.h"
#include "hpfs/volume.h"
#include "machine.h"

namespace morvane {

struct Entry {
    std::string name;  // raw bytes in the volume's code page; empty for the root
    uint8_t attributes;
    VolumeSector fileNode;
    uint32_t writeTime;  // seconds since 1970-01-01 00:00
    uint32_t size;
    bool isRoot;
    uint32_t accessTime = 0;  // seconds since 1970-01-01 00:00; 0 when never recorded
    uint32_t eaBytes = 0;     // the size of its extended attributes, as its entry tells

    bool isDirectory() const { return isRoot || (attributes & 0x10) != 0; }
};

// Receives each piece of a file's bytes; false stops the read.
using ByteSink = std::function<bool(const uint8_t* bytes, size_t count)>;

class VolumeReader {
public:
    VolumeReader(Machine& machine, const Volume& volume);

    Entry root() const;

    // Looks a name up in a directory case-blind, as the driver does (a-z
    // folded to A-Z, every other byte compared as it is). False when the
    // directory holds no such name or cannot be read.
    bool find(const Entry& directory, const std::string& name, Entry& entry);

    // Every entry of a directory in the directory's order. False when part
    // of its tree could not be read (the reasons go to problems()).
    bool list(const Entry& directory, std::vector<Entry>& entries);

    // The file's bytes, in pieces of up to 63.5 KB. False when a read
    // failed (the reason goes to problems()) or the sink stopped it;
    // delivered counts the bytes handed over.
    bool read(const Entry& file, const ByteSink& sink, uint64_t& delivered);

    // A cursor at the start of the file, for readAt.
    static ReadCursor cursorFor(const Entry& file) { return ReadCursor{file.fileNode, {}, file.size, {}, {}, {}}; }
    // Up to count bytes from offset into destination through a cursor the
    // caller keeps, whose cached run carries over from one call to the
    // next. The bytes copied (fewer only at the end of the file), or -1 when
    // a read failed (the reason goes to problems()).
    long readAt(ReadCursor& cursor, uint64_t offset, uint8_t* destination, size_t count);

    // What went wrong since the last call: the resident error lines the
    // driver wrote and the tool's own findings.
    std::vector<std::string> takeProblems();

private:
    bool walkNode(VolumeSector node, int depth, std::vector<VolumeSector>& visited, std::vector<Entry>& entries);

    Machine& machine_;
    const Volume& volume_;
    std::vector<std::string> problems_;
    bool toldShrinking_ = false;
};

// The components of a path as typed: "/" and "\" separate, "." and empty
// components are dropped, ".." goes up one.
std::vector<std::string> pathComponents(const std::string& path);

}  // namespace morvane
