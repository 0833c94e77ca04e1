/*
 * Finds, lists and reads the entries of one mounted HPFS volume by calling the file-system code
 * directly. An Entry from root, find or list carries the file node the other methods start from,
 * so a path is followed one component at a time. File data passes through a single buffer in the
 * simulated PC's memory, so two reads must not overlap. Failures come back as false or -1, and
 * texts about them gather in problems_ until takeProblems hands them out.
 */
#include "volume_reader.h"

#include <algorithm>
#include <cstring>

#include "hpfs/file_read.h"
#include "hpfs/lookup.h"
#include "hpfs/records.h"
#include "hpfs/volume_bounds.h"
#include "platform/host/memory_map.h"
#include "platform/owned_block.h"

namespace morvane {
namespace {

// readFile's destination: the buffer of the program DOS would serve, which
// nothing else uses while the tool runs. 127 sectors end below the segment's
// end from offset 100h.
constexpr FarPtr readBuffer = sim::memory_map::callerBuffer;
// The largest whole number of sectors that a uint16_t count can hold; 128 * 512 would wrap to 0.
constexpr uint16_t readChunk = 127 * 512;

// Deeper than any sound directory tree; a damaged one stops here.
constexpr int directoryDepthLimit = 32;

Entry entryFrom(const DirEntry& e)
{
    // The further HPFS fields: the time of the last access at 16 and the
    // size of the extended attributes at 24.
    auto field = [&](size_t at) {
        // unread begins at byte 16 of the entry, so 0 and 8 below reach bytes 16 and 24. Building
        // the value byte by byte, low byte first, needs no alignment.
        const uint8_t* p = e.unread + at;
        return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
    };
    return Entry{std::string(reinterpret_cast<const char*>(e.name()), e.nameLength),
                 e.attributes,
                 e.fileNode,
                 e.writeTime,
                 e.fileSize,
                 false,
                 field(0),
                 field(8)};
}

}  // namespace

VolumeReader::VolumeReader(Machine& machine, const Volume& volume) : machine_(machine), volume_(volume) {}

Entry VolumeReader::root() const { return Entry{"", 0x10, volume_.record->rootFnode, 0, 0, true}; }

bool VolumeReader::find(const Entry& directory, const std::string& name, Entry& entry)
{
    const VolumeRecord& v = *volume_.record;
    if (!nodeOnVolume(v, directory.fileNode, "Bad file node")) return false;
    uint32_t rootNode = directoryRootNode(v.location, directory.fileNode);
    EntryBuffer buffer;
    // A very long name is capped at 65535 rather than wrapped: a length of 65540 cut to 16 bits
    // would be 4 and could match a short name.
    DirEntry* found = findInDirectory(v, rootNode, reinterpret_cast<const uint8_t*>(name.data()),
                                      static_cast<uint16_t>(std::min<size_t>(name.size(), 0xFFFF)), buffer);
    if (found == nullptr) return false;
    entry = entryFrom(*found);
    return true;
}

bool VolumeReader::walkNode(uint32_t node, int depth, std::vector<uint32_t>& visited, std::vector<Entry>& entries)
{
    const VolumeRecord& v = *volume_.record;
    // visited covers the whole tree and not just the path down to this node, so a node that two
    // parents point to is caught as well.
    if (depth > directoryDepthLimit || std::find(visited.begin(), visited.end(), node) != visited.end()) {
        problems_.push_back("the directory's tree of nodes loops back to node " + std::to_string(node) +
                            "; its entries are listed once");
        return false;
    }
    visited.push_back(node);
    if (!directoryNodeOnVolume(v, node)) return false;
    // A host copy, so that the heap holds one node at a time however deep
    // the tree is.
    std::vector<uint8_t> bytes(directoryNodeBytes);
    {
        OwnedBlock<DirectoryNode> loaded(loadDirectoryNode(v.location, node));
        if (!loaded) return false;
        std::memcpy(bytes.data(), loaded.get(), directoryNodeBytes);
    }
    DirectoryNode& copy = *reinterpret_cast<DirectoryNode*>(bytes.data());
    bool complete = true;
    for (DirEntry* e = firstEntryOf(copy); e != nullptr; e = entryAfter(copy, *e)) {
        // The subtree below an entry holds names that sort before it, so it is walked first to
        // keep the list in order. The end entry can have a subtree too, which is why the test that
        // stops the loop comes last. The call stands left of && so that an earlier failure does
        // not keep later subtrees from being walked.
        if (e->hasDownNode()) complete = walkNode(e->downNode(), depth + 1, visited, entries) && complete;
        if (!e->isSpecial() && !e->isEnd()) entries.push_back(entryFrom(*e));
        if (e->isEnd()) break;
    }
    return complete;
}

bool VolumeReader::list(const Entry& directory, std::vector<Entry>& entries)
{
    const VolumeRecord& v = *volume_.record;
    if (!nodeOnVolume(v, directory.fileNode, "Bad directory sector number")) return false;
    uint32_t rootNode = directoryRootNode(v.location, directory.fileNode);
    if (rootNode == 0) return false;
    std::vector<uint32_t> visited;
    // Entries are appended to the vector, and those reached before a failure stay in it when the
    // result is false.
    return walkNode(rootNode, 0, visited, entries);
}

bool VolumeReader::read(const Entry& file, const ByteSink& sink, uint64_t& delivered)
{
    delivered = 0;
    ReadCursor cursor{file.fileNode, 0, file.size, 0, 0, 0};
    const uint8_t* bytes = machine_.pc().memory().at(linearAddress(readBuffer));
    while (cursor.position < cursor.fileSize) {
        uint32_t left = cursor.fileSize - cursor.position;
        uint16_t wanted = left < readChunk ? static_cast<uint16_t>(left) : readChunk;
        uint16_t got = readFile(*volume_.record, cursor, readBuffer, wanted);
        // The next readFile overwrites the buffer, so the sink must be done with the bytes when it
        // returns. Its refusal ends the read with no problem noted, and the refused piece is not
        // counted in delivered.
        if (got > 0 && !sink(bytes, got)) return false;
        delivered += got;
        // wanted never reaches past the end of the file, so a short count means a failed read. The
        // bytes that did arrive have already gone to the sink.
        if (got < wanted) {
            problems_.push_back("cannot read past byte " + std::to_string(delivered) + " of " +
                                std::to_string(file.size));
            return false;
        }
    }
    return true;
}

long VolumeReader::readAt(ReadCursor& cursor, uint64_t offset, uint8_t* destination, size_t count)
{
    if (offset >= cursor.fileSize) return 0;
    cursor.position = static_cast<uint32_t>(offset);
    const uint8_t* bytes = machine_.pc().memory().at(linearAddress(readBuffer));
    size_t done = 0;
    while (done < count && cursor.position < cursor.fileSize) {
        size_t left = std::min<size_t>(count - done, cursor.fileSize - cursor.position);
        uint16_t wanted = left < readChunk ? static_cast<uint16_t>(left) : readChunk;
        uint16_t got = readFile(*volume_.record, cursor, readBuffer, wanted);
        std::memcpy(destination + done, bytes, got);
        done += got;
        if (got < wanted) {
            problems_.push_back("cannot read past byte " + std::to_string(cursor.position) + " of " +
                                std::to_string(cursor.fileSize));
            return -1;
        }
    }
    return static_cast<long>(done);
}

std::vector<std::string> VolumeReader::takeProblems()
{
    std::vector<std::string> problems;
    // The swap empties problems_, so each text is handed out once.
    problems.swap(problems_);
    for (std::string& line : machine_.takeScreenLines()) problems.push_back(line);
    const MappedImage& image = *machine_.disks()[volume_.disk].image;
    if (image.shrank() && !toldShrinking_) {
        problems.push_back("the image file became shorter while it was read; what lay past its new end read as zeros");
        toldShrinking_ = true;
    }
    return problems;
}

std::vector<std::string> pathComponents(const std::string& path)
{
    std::vector<std::string> components;
    std::string part;
    // The added slash flushes the last part. "a//b/./c/../d" gives a, b, d, and a ".." with
    // nothing before it is dropped.
    for (char c : path + "/") {
        if (c != '/' && c != '\\') {
            part += c;
            continue;
        }
        if (part == "..") {
            if (!components.empty()) components.pop_back();
        } else if (!part.empty() && part != ".") {
            components.push_back(part);
        }
        part.clear();
    }
    return components;
}

}  // namespace morvane
