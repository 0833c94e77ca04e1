/*
 * Decodes a byte string into a seed choice, session options and sector-sized patches. A single
 * Reader moves forward through the input, so each field's place depends on how much the earlier
 * ones consumed. For each patch decodeInput reads the fixed part, patchBytes turns the kind's
 * payload into bytes, and addPatch cuts those at sector and structure ends.
 */
#include "fuzz_input.h"

namespace fuzzcase {
namespace {

// Kind 2 (number) is what remains once the others are tested.
constexpr uint8_t kindRaw = 0, kindPointer = 1, kindFail = 3;

// A forward cursor over the input that does not own it. Only has() looks at the size; byte(),
// word() and take() advance unchecked, so callers must ask has() first.
class Reader {
public:
    Reader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    bool has(size_t count) const { return size_ - at_ >= count; }
    uint8_t byte() { return data_[at_++]; }
    uint16_t word()
    {
        // Read in its own statement because the operands of | have no fixed evaluation order;
        // bytes 34 12 give 1234h.
        uint16_t low = byte();
        return static_cast<uint16_t>(low | byte() << 8);
    }
    const uint8_t* take(size_t count)
    {
        const uint8_t* start = data_ + at_;
        at_ += count;
        return start;
    }

private:
    const uint8_t* data_;
    size_t size_;
    size_t at_ = 0;
};

std::vector<uint8_t> le32(uint32_t value)
{
    return {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value >> 16),
            static_cast<uint8_t>(value >> 24)};
}

// The bytes a patch writes, or false when the input ends inside it.
bool patchBytes(Reader& in, uint8_t kindByte, const SeedDisk& seed, const Structure& target,
                std::vector<uint8_t>& bytes)
{
    const uint8_t kind = kindByte >> 6;
    if (kind == kindRaw) {
        // One to 64 bytes: a kind byte of 05h takes 6.
        const size_t count = (kindByte & 0x3Fu) + 1u;
        if (!in.has(count)) return false;
        const uint8_t* raw = in.take(count);
        bytes.assign(raw, raw + count);
        return true;
    }
    if (kind == kindPointer) {
        if (!in.has(2)) return false;
        const Structure& other = seed.structures[in.byte() % seed.structures.size()];
        const int8_t delta = static_cast<int8_t>(in.byte());
        // Unsigned arithmetic wraps: a structure 20 sectors into its volume with d = FFh (-1)
        // gives 19, while one at the volume's first sector gives FFFFFFFFh.
        bytes = le32(other.sector - other.volumeStart + static_cast<uint32_t>(static_cast<int32_t>(delta)));
        return true;
    }
    if (!in.has(1)) return false;
    const std::vector<uint32_t> values = edgeValues(target);
    bytes = le32(values[in.byte() % values.size()]);
    return true;
}

// Splits a structure's patch into pieces of one sector each, cut at the
// structure's end.
void addPatch(FuzzInput& input, const Structure& target, uint16_t offset, const std::vector<uint8_t>& bytes, bool fails)
{
    if (fails) {
        input.patches.push_back(Patch{target.sector + offset / 512u, 0, {}, true});
        return;
    }
    size_t done = 0;
    while (done < bytes.size() && offset + done < target.bytes) {
        const size_t at = offset + done;
        const size_t inSector = at % 512;
        size_t count = bytes.size() - done;
        // Offset 510 with four bytes makes two pieces: two bytes at 510, then two at 0 of the next
        // sector.
        if (count > 512 - inSector) count = 512 - inSector;
        if (count > target.bytes - at) count = target.bytes - at;
        Patch patch{static_cast<uint32_t>(target.sector + at / 512), static_cast<uint16_t>(inSector),
                    std::vector<uint8_t>(bytes.begin() + static_cast<std::ptrdiff_t>(done),
                                         bytes.begin() + static_cast<std::ptrdiff_t>(done + count)),
                    false};
        input.patches.push_back(std::move(patch));
        done += count;
    }
}

}  // namespace

// A patch picks a value by its index, so reordering or inserting entries changes what existing
// inputs mean. With a start of 800h, ~start + 1 is FFFFF800h, which added to the start gives 0.
std::vector<uint32_t> edgeValues(const Structure& target)
{
    const uint32_t count = target.volumeSectors;
    const uint32_t start = target.volumeStart;
    return {0,         1,          2,          4,          0x14,       0x1F,       0x20,      0x24,       0x7FF,
            0x800,     0x801,      0x1000,     0x3F,       0x40,       0x3FF,      0x400,     0xFFFF,     0x10000,
            0x3FFF,    0x4000,     0x7FFFFFFF, 0x80000000, 0xFFFFFFFE, 0xFFFFFFFF, count - 4, count - 1,  count,
            count + 1, count + 16, count * 2,  ~start + 1, ~start - 3, 16,         17,        0x00FFFFFF, 0x01000000};
}

FuzzInput decodeInput(const uint8_t* data, size_t size)
{
    const std::vector<SeedDisk>& seeds = seedDisks();
    FuzzInput input;
    Reader in(data, size);
    // An empty input keeps the defaults: seed 0, no options, no patches.
    if (in.has(1)) input.seed = in.byte() % seeds.size();
    if (in.has(1)) {
        const uint8_t options = in.byte();
        input.options.dos3 = (options & 0x01) != 0;
        input.options.readSizes = static_cast<uint8_t>((options >> 1) & 0x03);
        input.options.oneFreeDrive = (options & 0x08) != 0;
    }
    const SeedDisk& seed = seeds[input.seed];
    // Five bytes are the fixed part: structure, offset and kind. The limit counts patches read, so
    // input.patches can hold more pieces than maxPatches.
    for (size_t n = 0; n < maxPatches && in.has(5); ++n) {
        const Structure& target = seed.structures[in.word() % seed.structures.size()];
        const uint16_t offset = static_cast<uint16_t>(in.word() % target.bytes);
        const uint8_t kindByte = in.byte();
        std::vector<uint8_t> bytes;
        const bool fails = (kindByte >> 6) == kindFail;
        // A payload cut short ends decoding, and the patches already added stay.
        if (!fails && !patchBytes(in, kindByte, seed, target, bytes)) break;
        addPatch(input, target, offset, bytes, fails);
    }
    return input;
}

}  // namespace fuzzcase
