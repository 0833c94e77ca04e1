// Deterministic file contents. Every byte of a file follows from its content
// kind, its seed and its offset alone, so that a test can regenerate any part
// of any file the builder wrote.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace mkhpfs {

enum class ContentKind {
    random,  // pseudo-random bytes from the seed
    text,    // printable 64-byte lines ending in CR LF, varying with the seed
    zero,    // all bytes zero
};

const char* contentKindName(ContentKind kind);
// The kind whose name that is; false for a name no kind has.
bool contentKindNamed(const std::string& name, ContentKind& kind);

// Writes count bytes of the content that starts at byte offset of the file.
void generateContent(ContentKind kind, uint64_t seed, uint64_t offset, uint8_t* out, size_t count);

// The first size bytes of the content.
std::vector<uint8_t> generateContent(ContentKind kind, uint64_t seed, uint64_t size);

// A well-mixed 64-bit function of its argument (splitmix64's finaliser); the
// builder uses it wherever it needs a reproducible "random" choice.
uint64_t mix64(uint64_t value);

// 64-bit FNV-1a, the content hash of the manifest.
class Fnv1a {
public:
    void add(const uint8_t* bytes, size_t count)
    {
        for (size_t i = 0; i < count; ++i) {
            state_ ^= bytes[i];
            state_ *= 0x100000001B3ull;
        }
    }
    // The same as adding count zero bytes: each one only multiplies the
    // state by the prime, so count of them multiply it by prime^count.
    void addZeros(uint64_t count)
    {
        uint64_t factor = 1, base = 0x100000001B3ull;
        for (; count; count >>= 1, base *= base)
            if (count & 1) factor *= base;
        state_ *= factor;
    }
    uint64_t value() const { return state_; }

private:
    uint64_t state_ = 0xCBF29CE484222325ull;
};

// The hash of a file's content, as the manifest writes it: 16 hex digits.
std::string contentHashText(ContentKind kind, uint64_t seed, uint64_t size);
std::string hex64(uint64_t value);

}  // namespace mkhpfs
