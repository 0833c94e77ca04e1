// One damaged volume for every damage flag of the image builder, all made
// from the same small base volume, so that the fuzz target can start from
// each of them and the FreeDOS session can run DOS's commands over each.
// The base volume holds what the flags need: a file with internal
// AllocationNodes (FRAG.BIN), a FileNode with eight runs (RUNS.BIN), a
// directory of two levels of DirectoryNodes (BIG), a one-node directory
// (SUB) and a small text file (README.TXT).
#pragma once
#include <string>
#include <vector>

namespace testdisks {

// What DIR shows of the damaged directory.
enum class Listing {
    whole,     // every entry the manifest has for it
    part,      // some of them, each once, "." and ".." among them
    dotsOnly,  // "." and ".." and nothing else
    none,      // nothing at all ("File not found")
};

// What TYPE and COPY get of the damaged file.
enum class FileBytes {
    whole,     // the manifest's bytes
    none,      // the open succeeds, the first read gives 0 bytes
    notFound,  // the open fails with error 2
};

// The answers DOS gets, with MORVANE's own lines.
struct DamageAnswers {
    bool found = true;            // discovery meets the partition: its "Drive ...: HPFS partition" line
    bool noTableMessage = false;  // the table that holds it shows the no-table message instead
    bool mounted = true;          // it gets a drive letter
    // MORVANE.EXE's messages on standard output right after the partition's
    // "Drive" line, and its resident lines on the screen during installation.
    std::vector<std::string> installMessages;
    std::vector<std::string> installLines;
    Listing listing = Listing::whole;
    std::vector<std::string> dirLines;  // the resident lines of DIR of the directory
    FileBytes file = FileBytes::whole;
    std::vector<std::string> fileLines;  // of one TYPE (a COPY gives the same)
};

struct DamageCase {
    std::string name;      // unique, short: also the partition's name and label
    std::string flag;      // the builder's flag
    std::string damage;    // the whole damage line: flag and arguments
    bool onTable = false;  // a partition-table flag, set on an extended partition around the volume
    // What the damage is aimed at, in DOS form: the directory that DIR and
    // CD go to and the file that TYPE and COPY read. CD into the directory
    // succeeds in every case (it reads no more than the directory's entry).
    std::string directory;
    std::string file;
    DamageAnswers answers;
};

// Every flag of mkhpfs::volumeDamageFlags() and mkhpfs::tableDamageFlags(),
// some in several variants.
const std::vector<DamageCase>& damageCatalogue();

// The partition statements of the base volume carrying one case's damage:
// an HPFS partition of the given size (inside an extended partition for a
// table flag).
std::string damagedPartition(const DamageCase& damageCase, const std::string& size);

// What is wrong with the names a DIR showed (in its order) for a listing
// answer, given the names of the whole listing from the manifest; empty when
// nothing is.
std::string listingMismatch(Listing answer, const std::vector<std::string>& shown,
                            const std::vector<std::string>& whole);

// The manifest's form of a DOS path inside the volume ("SUB/INNER.TXT").
std::string manifestPath(const std::string& dosPath);

// A whole disk description with one damaged volume.
std::string damagedDisk(const DamageCase& damageCase);

// A disk description holding the volumes of several cases, in the given
// order: up to three primary partitions, then the others in a chain of
// extended partitions, three volumes to a table. Cases with a table flag go
// each into an extended partition of its own, after the others.
std::string damagedDisk(const std::string& diskName, const std::vector<const DamageCase*>& cases);

}  // namespace testdisks
