/*
 * Builds the image from the outside in. writeTable() places the children of one table, writes its
 * sector and passes each child to fill(), which formats the content or calls writeTable() again
 * for an extended partition. Image, manifest and volume list grow together in built_. Damage is
 * applied only once the structure it belongs to is complete: a volume's after the volume, an
 * extended table's after everything inside it, the MBR's at the end, just before the image is
 * hashed.
 */
#include "mkhpfs/disk_builder.h"

#include <algorithm>

#include "mkhpfs/damage.h"
#include "mkhpfs/description_parser.h"
#include "mkhpfs/fat_format.h"
#include "mkhpfs/hpfs_volume.h"
#include "mkhpfs/le_bytes.h"
#include "mkhpfs/partition_table.h"

namespace mkhpfs {
namespace {

[[noreturn]] void fail(const PartitionDescription& p, const std::string& message)
{
    throw DescriptionError("line " + std::to_string(p.line) + ": partition " + p.name + ": " + message);
}

// A child of a table with its place on the disk worked out.
struct Placed {
    // Points into the DiskDescription, which has to outlive the build.
    const PartitionDescription* described;
    uint64_t start;
    uint64_t sectors;
    int slot;
};

class DiskBuilder {
public:
    DiskBuilder(const DiskDescription& described, int diskIndex, int firstVolume)
        : described_(described),
          diskIndex_(diskIndex),
          nextVolume_(firstVolume),
          geometry_{described.heads, described.sectorsPerTrack}
    {
        built_.image = DiskImage(described.sectors);
        DiskManifest& m = built_.manifest;
        m.name = described.name;
        m.file = described.name + ".img";
        m.sectors = described.sectors;
        m.heads = described.heads;
        m.sectorsPerTrack = described.sectorsPerTrack;
    }

    // Moves the result out, so a builder can be used only once.
    BuiltDisk build()
    {
        if (described_.sectors < 2) throw DescriptionError("disk " + described_.name + " is too small");
        writeTable(described_.partitions, 0, described_.sectors, 0, 0);
        for (const DamageDescription& damage : described_.damage)
            applyTableDamage(damage, 0, built_.image, built_.manifest);
        // Taken after all damage, so the hash matches the image as it is handed over.
        built_.manifest.imageHash = hex64(built_.image.contentHash());
        return std::move(built_);
    }

private:
    // A sector already on a multiple of unit stays: with unit 63, 1 becomes 63 and 63 remains 63.
    static uint64_t roundUp(uint64_t sector, uint64_t unit) { return (sector + unit - 1) / unit * unit; }

    // Where a partition without start= begins, as DOS's FDISK places them:
    // the first one of a table on the track after the table, every later
    // one on the next cylinder boundary.
    uint64_t defaultStart(bool first, uint64_t cursor) const
    {
        // With 16 heads and 63 sectors per track, the first partition of the MBR starts at 63; a
        // later one whose predecessor ends before sector 5000 starts at 5040, the next multiple of
        // 1008.
        uint64_t track = described_.sectorsPerTrack;
        return first ? roundUp(cursor, track) : roundUp(cursor, track * described_.heads);
    }

    std::vector<Placed> place(const std::vector<PartitionDescription>& children, uint64_t tableSector, uint64_t end)
    {
        std::vector<Placed> placed;
        uint64_t cursor = tableSector + 1;
        bool slotsTaken[4] = {false, false, false, false};
        // Explicit slots are claimed before any are handed out, so a child without one cannot take
        // a slot that a later child names. The number indexes slotsTaken directly and must be 0 to
        // 3.
        for (const PartitionDescription& child : children)
            if (child.slot) {
                if (slotsTaken[*child.slot]) fail(child, "slot " + std::to_string(*child.slot) + " is taken twice");
                slotsTaken[*child.slot] = true;
            }
        // This limit also guarantees that the search for a free slot below ends inside the array.
        if (children.size() > 4) fail(children[4], "a partition table has only four slots");
        for (const PartitionDescription& child : children) {
            // Default starts follow the order of the description: the cursor is the end of the
            // child described just before, not the highest end so far.
            uint64_t start = child.start.value_or(defaultStart(&child == &children.front(), cursor));
            if (start <= tableSector || start >= end) fail(child, "starts outside the space its table describes");
            // Without a size the partition takes everything up to the end of the enclosing space.
            uint64_t sectors = child.sectors.value_or(end - start);
            if (sectors == 0 || start + sectors > end) fail(child, "does not fit the space its table describes");
            int slot = 0;
            if (child.slot) {
                slot = *child.slot;
            } else {
                while (slotsTaken[slot]) ++slot;
                slotsTaken[slot] = true;
            }
            placed.push_back({&child, start, sectors, slot});
            cursor = start + sectors;
        }
        // Sorting a copy by start makes it enough to compare neighbours: if no partition reaches
        // into the next, no two overlap.
        std::vector<Placed> byStart = placed;
        std::sort(byStart.begin(), byStart.end(), [](const Placed& a, const Placed& b) { return a.start < b.start; });
        for (size_t i = 1; i < byStart.size(); ++i)
            if (byStart[i].start < byStart[i - 1].start + byStart[i - 1].sectors)
                fail(*byStart[i].described, "overlaps partition " + byStart[i - 1].described->name);
        // Slot order, not description order, decides how the table's partitions are listed in the
        // manifest and how its volumes are numbered.
        std::sort(placed.begin(), placed.end(), [](const Placed& a, const Placed& b) { return a.slot < b.slot; });
        return placed;
    }

    // extendedBase: start of the outermost extended partition, 0 in the MBR.
    void writeTable(const std::vector<PartitionDescription>& children, uint64_t tableSector, uint64_t end, int depth,
                    uint64_t extendedBase)
    {
        std::vector<Placed> placed = place(children, tableSector, end);
        std::vector<uint8_t> table(512, 0);
        put16(table.data(), tableSignatureOffset, 0xAA55);
        std::vector<PartitionRecord> records;
        for (const Placed& p : placed) {
            TableEntry entry;
            entry.active = p.described->active;
            entry.type = p.described->type;
            entry.chsStart = chsFor(p.start, geometry_, p.described->chsWrap);
            entry.chsEnd = chsFor(p.start + p.sectors - 1, geometry_, p.described->chsWrap);
            // The start field is relative. MBR entries count from sector 0, a nested extended
            // partition from the outermost one, and any other partition from its own table. With
            // the outermost at 1008 and a nested one at 5040, the link to the nested table holds
            // 4032, and a partition at 5103 inside it holds 63.
            uint64_t base =
                depth == 0 ? 0 : (p.described->kind == PartitionKind::extended ? extendedBase : tableSector);
            entry.lbaStart = static_cast<uint32_t>(p.start - base);
            // The field has 32 bits, so a larger size is capped here, while the manifest record
            // keeps the full count.
            entry.sectorCount = static_cast<uint32_t>(std::min<uint64_t>(p.sectors, 0xFFFFFFFFull));
            writeTableEntry(table.data(), p.slot, entry);

            PartitionRecord record;
            record.name = p.described->name;
            record.kind = partitionKindName(p.described->kind);
            record.type = p.described->type;
            record.active = p.described->active;
            record.tableSector = tableSector;
            record.slot = p.slot;
            record.depth = depth;
            record.start = p.start;
            record.sectors = p.sectors;
            record.chsStart = entry.chsStart;
            record.chsEnd = entry.chsEnd;
            // Worked out from the CHS field alone, so the manifest can show it beside the LBA
            // field.
            record.decodedStart = startFromChs(entry.chsStart, geometry_);
            record.lbaField = entry.lbaStart;
            records.push_back(record);
        }
        built_.image.writeSectors(tableSector, table.data(), 1);
        // Runs after the whole table is written, since filling an extended partition goes on to
        // tables further in.
        for (size_t i = 0; i < placed.size(); ++i) fill(placed[i], records[i], depth, extendedBase);
    }

    // Writes what lies inside one partition; extended partitions recurse, so
    // the manifest lists partitions in the order a depth-first scan meets them.
    void fill(const Placed& p, PartitionRecord record, int depth, uint64_t extendedBase)
    {
        const PartitionDescription& described = *p.described;
        // The number is taken before the record is stored, and volumes are built in the same
        // order, so volume number n is entry n - firstVolume of built_.volumes.
        if (described.kind == PartitionKind::hpfs) record.volume = nextVolume_++;
        built_.manifest.partitions.push_back(record);
        switch (described.kind) {
        case PartitionKind::hpfs: buildVolume(p); break;
        case PartitionKind::fat:
            formatFatPartition(described.fat,
                               {described.type, p.start, p.sectors, described_.heads, described_.sectorsPerTrack},
                               built_.image);
            break;
        case PartitionKind::extended:
            // Children are confined to this partition's own sectors. An extended partition in the
            // MBR becomes the base for all tables below it; deeper ones pass that base on
            // unchanged.
            writeTable(described.children, p.start, p.start + p.sectors, depth + 1,
                       depth == 0 ? p.start : extendedBase);
            for (const DamageDescription& damage : described.damage)
                applyTableDamage(damage, p.start, built_.image, built_.manifest);
            break;
        // Gets a table entry and a manifest record, but no content is written.
        case PartitionKind::raw: break;
        }
    }

    void buildVolume(const Placed& p)
    {
        // Checked before the size is narrowed to 32 bits below, which would otherwise cut it
        // silently.
        if (p.sectors > 0xFFFFFFFFull) fail(*p.described, "an HPFS volume holds at most FFFFFFFFh sectors");
        VolumePlacement where{
            {p.described->name, diskIndex_, p.described->type, p.start, static_cast<uint32_t>(p.sectors)},
            described_.heads,
            described_.sectorsPerTrack};
        VolumeManifest volume = buildHpfsVolume(p.described->hpfs, where, built_.image);
        // Damage works on the finished volume and its manifest, so the manifest is moved into
        // built_ only after this loop.
        for (const DamageDescription& damage : p.described->hpfs.damage)
            applyVolumeDamage(damage, volume, built_.image, built_.manifest);
        built_.volumes.push_back(std::move(volume));
    }

    const DiskDescription& described_;
    int diskIndex_;
    int nextVolume_;
    Geometry geometry_;
    BuiltDisk built_;
};

}  // namespace

BuiltDisk buildDisk(const DiskDescription& described, int diskIndex, int firstVolume)
{
    return DiskBuilder(described, diskIndex, firstVolume).build();
}

}  // namespace mkhpfs
