/*
 * Pairs each kind of volume or partition-table damage with the answers DOS should get, and writes
 * the disk descriptions that carry it. Small helpers start from the default DamageAnswers, which
 * describe an undamaged volume, and change only what a case needs. damageCatalogue() keeps the
 * finished cases in one static vector, and callers hand single cases or pointers to them to the
 * damagedDisk overloads. Both overloads get their partition text from damagedPartition.
 * listingMismatch then judges what DIR showed against a case's Listing.
 */
#include "damage_catalogue.h"

#include <algorithm>
#include <set>
#include <stdexcept>

namespace testdisks {
namespace {

// README.TXT and SUB are what DOS's commands go to unless a case names
// other targets.
constexpr const char* baseVolume = R"(
    file README.TXT size=700 content=text
    file FRAG.BIN size=12000 runs=16 tree=2 perleaf=2 perbranch=2
    file RUNS.BIN size=4000 runs=8
    dir BIG nodefill=200
    files BIG/F%02d.TXT count=14 size=10..300 content=text
    dir SUB
    file SUB/INNER.TXT size=300 content=text
    file SUB/OTHER.TXT size=90 content=text
)";

// These strings are built during static initialisation and copied into the cases on the first call
// of damageCatalogue(). An initialiser in another source file must not call it, since these may
// not exist yet.
const std::string e01 = "Error: Boot block is not HPFS! [E01]";
const std::string e02 = "Error: Detected a HPFS error. Please run OS/2 CHKDSK! [E02]";
const std::string notMounted = "Cannot mount partition!";
const std::string proceeding = "         Proceeding. Operation may be unreliable.";
std::string possibleError(int code)
{
    // The "0" is fixed, so only codes 0 to 9 give the two-digit form: 2 becomes [W02].
    return "Warning: Detected a possible HPFS error. Please run OS/2 CHKDSK! [W0" + std::to_string(code) + "]";
}

std::string resident(const std::string& message) { return "MORVANE: " + message + "!"; }

// The closing "Cannot mount partition!" is added here, after the cause, so callers pass only the
// cause. With no messages, as for an unreadable superblock, it stands alone and the cause appears
// among the resident lines instead.
DamageAnswers refused(std::vector<std::string> messages, std::vector<std::string> lines = {})
{
    DamageAnswers a;
    a.mounted = false;
    messages.push_back(notMounted);
    a.installMessages = std::move(messages);
    a.installLines = std::move(lines);
    return a;
}

// The volume stays mounted, so the listing and file answers keep their defaults: a warning must
// not change what DIR and TYPE get.
DamageAnswers warned(std::vector<std::string> messages)
{
    DamageAnswers a;
    messages.push_back(proceeding);
    a.installMessages = std::move(messages);
    return a;
}

// For damage the driver gets past without a trace: no message, the whole listing and all the
// file's bytes.
DamageAnswers sound() { return DamageAnswers{}; }

// Only the file is affected; DIR of the case's directory still has to show everything.
DamageAnswers badFile(FileBytes file, std::vector<std::string> lines)
{
    DamageAnswers a;
    a.file = file;
    a.fileLines = std::move(lines);
    return a;
}

// The file defaults to notFound because its lookup goes through the damaged directory. Cases where
// the lookup still reaches the entry, such as "downloop", pass FileBytes::whole.
DamageAnswers badDirectory(Listing listing, std::vector<std::string> dirLines, std::vector<std::string> fileLines,
                           FileBytes file = FileBytes::notFound)
{
    DamageAnswers a;
    a.listing = listing;
    a.dirLines = std::move(dirLines);
    a.file = file;
    a.fileLines = std::move(fileLines);
    return a;
}

DamageCase volumeCase(const std::string& name, const std::string& damage, DamageAnswers answers,
                      const std::string& directory = "SUB", const std::string& file = "README.TXT")
{
    // The flag is the damage line up to its first blank: "superblock-nonzero offset=36" gives
    // "superblock-nonzero". For a line without arguments, such as "dirty", find returns npos and
    // substr takes the whole line.
    return DamageCase{name, damage.substr(0, damage.find(' ')), damage, false, directory, file, std::move(answers)};
}

DamageCase tableCase(const std::string& name, const std::string& flag, DamageAnswers answers)
{
    // The table flags take no arguments, so the flag serves as the damage line too.
    return DamageCase{name, flag, flag, true, "SUB", "README.TXT", std::move(answers)};
}

// A volume that discovery never meets cannot be mounted either, so both are cleared together.
// noTableMessage is true for a missing signature and false for an unreadable table, which shows
// the read error line instead.
DamageAnswers lostTable(bool noTableMessage, std::vector<std::string> lines)
{
    DamageAnswers a;
    a.found = false;
    a.noTableMessage = noTableMessage;
    a.mounted = false;
    a.installLines = std::move(lines);
    return a;
}

}  // namespace

// The answers, case by case. A node that cannot be used shows its loader's
// line ("Bad file node", "Disk read error", ...) once per request that meets
// it, then the line of the layer above where there is one ("No directory
// file node" after a directory's FileNode, "Sector not found" after an
// allocation node); the request then finds nothing (a listing ends, a lookup
// fails with error 2) or reads nothing (0 bytes). A damaged node whose
// entries are cut short, and a tree that loops, lose entries without a line.
const std::vector<DamageCase>& damageCatalogue()
{
    const std::string badFileNode = resident("Bad file node");
    const std::string readError = resident("Disk read error");
    const std::string badAllocation = resident("Bad allocation node");
    const std::string notFound = resident("Sector not found");
    const std::string badDirectoryNode = resident("Bad directory node");
    // Filled once, on the first call. The vector is const and static, so pointers to its elements,
    // as damagedDisk takes them, stay valid for the rest of the run.
    static const std::vector<DamageCase> cases = {
        // Refused at mount.
        volumeCase("bootsig", "boot-signature", refused({e01})),
        volumeCase("supersig", "superblock-signature", refused({e01})),
        volumeCase("sparesig", "spare-signature", refused({e01})),
        volumeCase("lowercase", "boot-fstype-lowercase", refused({e01})),
        volumeCase("extsig", "boot-ext-signature", refused({e01})),
        volumeCase("bytesect", "boot-bytes-per-sector", refused({e01})),
        volumeCase("hotfix", "hotfix-in-use", refused({e02})),
        volumeCase("superread", "unreadable sector=16", refused({}, {readError})),
        // Accepted with a warning.
        volumeCase("dirty", "dirty", warned({"Warning: Drive was improperly stopped. Please run OS/2 CHKDSK! [W01]"})),
        volumeCase("sparedn", "spare-dnode-mismatch", warned({possibleError(2)})),
        volumeCase("nonzero", "superblock-nonzero offset=36", warned({possibleError(4)})),
        // Free space: the line when the drive is assigned.
        volumeCase("bitmapzero", "bitmap-pointer-zero index=0",
                   [&] {
                       // A volume that mounts without a warning but shows a resident line fits
                       // none of the helpers, so its answers are set by hand.
                       DamageAnswers a;
                       a.installLines = {resident("bad bit map pointer")};
                       return a;
                   }()),
        // Nodes of files.
        volumeCase("fnodesig", "fnode-signature path=README.TXT", badFile(FileBytes::none, {badFileNode})),
        volumeCase("fnoderead", "unreadable path=README.TXT part=fnode", badFile(FileBytes::none, {readError})),
        volumeCase("dataread", "unreadable path=README.TXT part=data index=0", badFile(FileBytes::none, {readError})),
        volumeCase("anodesig", "anode-signature path=FRAG.BIN index=0",
                   badFile(FileBytes::none, {badAllocation, notFound}), "SUB", "FRAG.BIN"),
        volumeCase("anodeself", "anode-self path=FRAG.BIN index=1", badFile(FileBytes::none, {badAllocation, notFound}),
                   "SUB", "FRAG.BIN"),
        volumeCase("anoderead", "unreadable path=FRAG.BIN part=anode index=0",
                   badFile(FileBytes::none, {readError, notFound}), "SUB", "FRAG.BIN"),
        volumeCase("branchloop", "branch-loop path=FRAG.BIN", badFile(FileBytes::none, {notFound}), "SUB", "FRAG.BIN"),
        // Entries beyond a node's room are not read.
        volumeCase("usedfnode", "usedcount-over path=RUNS.BIN", sound(), "SUB", "RUNS.BIN"),
        volumeCase("usedanode", "usedcount-over path=FRAG.BIN node=anode index=0", sound(), "SUB", "FRAG.BIN"),
        // Nodes of directories. CD reads only the directory's entry, so it
        // succeeds; DIR and the lookup of a file inside go further.
        volumeCase("dirfnode", "fnode-signature path=SUB",
                   badDirectory(Listing::none, {badFileNode, resident("No directory file node")},
                                {badFileNode, resident("No directory node")}),
                   "SUB", "SUB\\INNER.TXT"),
        volumeCase("dnodesig", "dnode-signature path=SUB",
                   badDirectory(Listing::dotsOnly, {badDirectoryNode}, {badDirectoryNode}), "SUB", "SUB\\INNER.TXT"),
        volumeCase("dnoderead", "unreadable path=SUB part=dnode",
                   badDirectory(Listing::dotsOnly, {readError}, {readError}), "SUB", "SUB\\INNER.TXT"),
        volumeCase("dnodeself", "dnode-self path=BIG node=1",
                   badDirectory(Listing::part, {badDirectoryNode}, {badDirectoryNode}), "BIG", "BIG\\F00.TXT"),
        volumeCase("downloop", "downnode-loop path=BIG", badDirectory(Listing::part, {}, {}, FileBytes::whole), "BIG",
                   "BIG\\F13.TXT"),
        volumeCase("firstfree", "firstfree-over path=SUB", sound(), "SUB", "SUB\\OTHER.TXT"),
        volumeCase("pastend", "entry-past-end path=BIG node=1", badDirectory(Listing::part, {}, {}, FileBytes::whole),
                   "BIG", "BIG\\F00.TXT"),
        volumeCase("lengthzero", "entry-length-zero path=SUB entry=2", badDirectory(Listing::dotsOnly, {}, {}), "SUB",
                   "SUB\\OTHER.TXT"),
        // Partition tables around the volume.
        tableCase("nosig", "table-no-signature", lostTable(true, {})),
        tableCase("extloop", "extended-loop", sound()),
        tableCase("tableread", "table-unreadable", lostTable(false, {readError})),
    };
    return cases;
}

std::string listingMismatch(Listing answer, const std::vector<std::string>& shown,
                            const std::vector<std::string>& whole)
{
    auto text = [](const std::vector<std::string>& names) {
        std::string t;
        for (const std::string& n : names) t += (t.empty() ? "" : " ") + n;
        return "[" + t + "]";
    };
    switch (answer) {
    case Listing::whole:
        // Vector equality also checks the order and the number of the names, not just which ones
        // appear.
        return shown == whole ? "" : "the whole listing " + text(whole) + " was wanted, DIR showed " + text(shown);
    case Listing::dotsOnly:
        return shown == std::vector<std::string>{".", ".."} ? ""
                                                            : "only . and .. were wanted, DIR showed " + text(shown);
    case Listing::none: return shown.empty() ? "" : "nothing was wanted, DIR showed " + text(shown);
    case Listing::part: {
        // A set drops repeats, so it is smaller than the shown list if DIR gave a name twice, as a
        // looping tree might.
        const std::set<std::string> distinct(shown.begin(), shown.end());
        const bool fromWhole = std::all_of(shown.begin(), shown.end(), [&whole](const std::string& n) {
            return std::find(whole.begin(), whole.end(), n) != whole.end();
        });
        // A part needs both dots and at least one real entry, yet fewer names than the whole. For
        // BIG, with 14 files and the two dots, 3 to 15 names pass. The whole list must include "."
        // and ".." itself, or the membership test rejects them.
        if (shown.size() < 3 || shown[0] != "." || shown[1] != ".." || distinct.size() != shown.size() || !fromWhole ||
            shown.size() >= whole.size())
            return "a part of " + text(whole) + " was wanted, each entry once, DIR showed " + text(shown);
        return "";
    }
    }
    return "unknown answer";
}

std::string manifestPath(const std::string& dosPath)
{
    std::string path = dosPath;
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
}

std::string damagedPartition(const DamageCase& damageCase, const std::string& size)
{
    // A volume label holds at most 11 characters. Only the label is cut; the partition keeps the
    // full name.
    std::string label = damageCase.name.substr(0, 11);
    for (char& c : label)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    // The base volume text begins and ends with a line break, so the damage statement gets a line
    // of its own inside the braces. A table case leaves it out here, because its damage belongs to
    // the surrounding partition.
    std::string volume = "partition hpfs name=" + damageCase.name + " size=" + size + " label=" + label + " {" +
                         baseVolume + (damageCase.onTable ? "" : "    damage " + damageCase.damage + "\n") + "  }\n";
    if (!damageCase.onTable) return "  " + volume;
    // The damage follows the volume's closing brace, which puts it on the extended partition. That
    // partition is 4M, so the 3M volume fits with room for its table.
    return "  partition extended name=" + damageCase.name + "ext size=4M {\n    " + volume + "    damage " +
           damageCase.damage + "\n  }\n";
}

std::string damagedDisk(const DamageCase& damageCase)
{
    // 8M is enough for either form: a 3M primary partition or a 4M extended one.
    return "disk " + damageCase.name + "disk size=8M heads=16 spt=63 {\n" + damagedPartition(damageCase, "3M") + "}\n";
}

std::string damagedDisk(const std::string& diskName, const std::vector<const DamageCase*>& cases)
{
    // Each 3M volume is counted as 4M, the size of the extended partition around a table case,
    // with 2M to spare. Five cases give 22M.
    const size_t megabytes = 4 * cases.size() + 2;
    std::string text = "disk " + diskName + " size=" + std::to_string(megabytes) + "M heads=16 spt=63 {\n";
    // The first case decides the layout. A list that starts with a table case gives each case its
    // own place in the MBR, which has four slots.
    if (!cases.empty() && cases.front()->onTable) {
        if (cases.size() > 4) throw std::invalid_argument("an MBR holds four extended partitions");
        for (const DamageCase* c : cases) text += damagedPartition(*c, "3M");
        return text + "}\n";
    }
    // Collects one closing brace for each extended partition opened below. They are written only
    // at the end, so each later one is nested inside the one before.
    std::string closing;
    for (size_t i = 0; i < cases.size(); ++i) {
        if (cases[i]->onTable) throw std::invalid_argument("table cases go on a disk of their own");
        // After three volumes in a table, the rest go into an extended
        // partition in its fourth slot.
        if (i >= 3 && i % 3 == 0) {
            text += "  partition extended name=" + diskName + "chain" + std::to_string(i) + " {\n";
            closing += "  }\n";
        }
        text += damagedPartition(*cases[i], "3M");
    }
    return text + closing + "}\n";
}

}  // namespace testdisks
