/*
 * Checks a FileNode's fixed fields and follows what hangs off it. checkFileNode reads and claims
 * the sector, then looks at the lists kept outside and inside it; the bytes it returns are what
 * checkFileData needs for a file's allocation tree and size. Wrong fields are reported and the
 * checks go on, so an empty result means that the sector was refused or could not be read.
 */
#include "file_node_check.h"

#include "allocation_check.h"
#include "hpfs/records.h"

namespace morvane::check {
namespace {

constexpr size_t internalAreaStart = 196;  // extended attributes and ACLs kept inside the FileNode

void fileError(CheckContext& c, const Owner& owner, uint32_t sector, const std::string& kind,
               const std::string& message, Severity severity = Severity::error)
{
    c.report(severity, kind, owner, structureName("FileNode", sector), message);
}

// Extended attributes (or an access control list) kept outside the
// FileNode: a run of sectors, or a tree of AllocationNodes.
void checkOutsideList(CheckContext& c, const Owner& owner, uint32_t sector, const char* what, uint32_t bytes,
                      uint32_t start, bool inTree)
{
    // With no bytes the start sector is ignored, whatever it holds.
    if (bytes == 0) return;
    // Rounds up to whole sectors, 513 bytes giving 2; the 64-bit sum keeps lengths near the 32-bit
    // limit from wrapping.
    uint64_t needed = (uint64_t{bytes} + 511) / 512;
    // A plain run holds what it needs by definition, so the last test can fail just for a tree.
    uint64_t held = needed;
    if (inTree) {
        held = checkAllocationTreeAt(c, owner, start, sector, what);
    } else if (!c.view.inside(start, static_cast<uint32_t>(needed))) {
        return fileError(c, owner, sector, "ea-outside",
                         std::string("its ") + what + " (" + std::to_string(bytes) + " bytes at " +
                             std::to_string(start) + ") lie outside the volume");
    } else {
        c.claim(start, static_cast<uint32_t>(needed), owner, what);
        c.counts.extendedAttributeSectors += needed;
    }
    if (held < needed)
        fileError(c, owner, sector, "ea-size",
                  std::string("its ") + what + " of " + std::to_string(bytes) + " bytes need " +
                      std::to_string(needed) + " sectors, their tree holds " + std::to_string(held));
}

// The extended attributes kept inside the FileNode: records of a flag byte,
// the name's length, the value's length (16 bits), the name, a zero byte
// and the value, filling the area exactly.
void checkInsideAttributes(CheckContext& c, const Owner& owner, const Bytes& node, uint32_t sector)
{
    uint16_t aclBytes = le16(node, 40), eaBytes = le16(node, 52), offset = le16(node, 184);
    if (eaBytes == 0 && aclBytes == 0) return;
    // The access control list comes first and the attributes right behind it. At offset 196, 16
    // and 300 bytes end at 512 and just fit.
    if (offset < internalAreaStart || size_t{offset} + aclBytes + eaBytes > 512)
        return fileError(c, owner, sector, "ea-bounds",
                         "its extended attributes inside it (" + std::to_string(eaBytes) + " bytes at " +
                             std::to_string(offset) + ", after " + std::to_string(aclBytes) +
                             " bytes of access control list) do not fit it");
    // A record with a 4-byte name and a 10-byte value takes 4 + 4 + 1 + 10 = 19 bytes. The loop
    // reads a record's first four bytes only while they lie before end; a record that runs too
    // far, or one to three bytes left over, leaves at different from end.
    size_t at = offset + aclBytes, end = at + eaBytes;
    while (at + 4 <= end) at += 4 + node[at + 1] + 1 + le16(node, at + 2);
    if (at != end)
        fileError(c, owner, sector, "ea-records",
                  "its extended attributes inside it do not end where their length says");
}

}  // namespace

Bytes checkFileNode(CheckContext& c, const Owner& owner, uint32_t sector, uint32_t parent, bool directory)
{
    // Sector 0 is inside the volume but holds the boot block, so it cannot be a FileNode.
    if (sector == 0 || !c.view.inside(sector)) {
        fileError(c, owner, sector, "fnode-outside", "its directory entry points outside the volume");
        return {};
    }
    Bytes node = c.view.read(sector);
    if (node.empty()) {
        fileError(c, owner, sector, "unreadable", "it cannot be read");
        return {};
    }
    // Claimed once read, even if the signature turns out wrong, because a directory entry points
    // here.
    c.claim(sector, 1, owner, "FileNode");
    c.checked("FileNode", sector, owner);
    if (le32(node, 0) != fileNodeSignature)
        fileError(c, owner, sector, "fnode-signature", "signature " + hex32(le32(node, 0)) + ", not F7E40AAEh");
    bool flagged = (node[55] & 1) != 0;
    if (flagged != directory)
        fileError(c, owner, sector, "fnode-directory-flag",
                  directory ? "a directory's FileNode without the directory flag"
                            : "a file's FileNode with the directory flag");
    if (le32(node, 28) != parent)
        fileError(c, owner, sector, "fnode-parent",
                  "it names " + std::to_string(le32(node, 28)) + " as its directory's FileNode, not " +
                      std::to_string(parent));
    // The two tree flags are tested differently: any nonzero byte at 42 here, bit 1 of byte 54 for
    // the extended attributes.
    checkOutsideList(c, owner, sector, "access control list", le32(node, 32), le32(node, 36), node[42] != 0);
    checkOutsideList(c, owner, sector, "extended attributes", le32(node, 44), le32(node, 48), (node[54] & 2) != 0);
    checkInsideAttributes(c, owner, node, sector);
    return node;
}

void checkFileData(CheckContext& c, const Owner& owner, const Bytes& node, uint32_t sector, uint32_t size)
{
    uint64_t held = checkAllocationTree(c, owner, TreeSource{node.data() + 56, sector, true}, "data");
    // An empty file needs 0 sectors and passes without runs; 1000 bytes need 2. Runs beyond the
    // need are accepted.
    uint64_t needed = (uint64_t{size} + 511) / 512;
    if (held < needed)
        fileError(c, owner, sector, "size-beyond-runs",
                  "the file's size " + std::to_string(size) + " needs " + std::to_string(needed) +
                      " sectors, its runs hold " + std::to_string(held));
    // The directory entry's size is the one held against the runs; a different size in the
    // FileNode is a warning.
    if (le32(node, 160) != size)
        fileError(c, owner, sector, "fnode-size",
                  "it gives the size " + std::to_string(le32(node, 160)) + ", the directory entry " +
                      std::to_string(size),
                  Severity::warning);
}

}  // namespace morvane::check
