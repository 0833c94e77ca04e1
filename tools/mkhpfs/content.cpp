/*
 * Computes file contents on demand and hashes them. Any stretch of a file can be produced without
 * the bytes before it, which lets the hash run over a large file in small blocks. Both the random
 * and the text kind draw on mix64.
 */
#include "mkhpfs/content.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace mkhpfs {

const char* contentKindName(ContentKind kind)
{
    switch (kind) {
    case ContentKind::random: return "random";
    case ContentKind::text: return "text";
    case ContentKind::zero: return "zero";
    }
    return "?";
}

// Compares against contentKindName, so each name is spelled in one place, but a new kind must also
// join this list. The output is left untouched when nothing matches.
bool contentKindNamed(const std::string& name, ContentKind& kind)
{
    for (ContentKind k : {ContentKind::random, ContentKind::text, ContentKind::zero})
        if (name == contentKindName(k)) {
            kind = k;
            return true;
        }
    return false;
}

// The arithmetic wraps modulo 2^64. Changing a constant changes the random and text content of
// every seed.
uint64_t mix64(uint64_t value)
{
    value += 0x9E3779B97F4A7C15ull;
    value = (value ^ (value >> 30)) * 0xBF58476D1CE4E5B9ull;
    value = (value ^ (value >> 27)) * 0x94D049BB133111EBull;
    return value ^ (value >> 31);
}

// Random content is a sequence of 64-bit words, word j = mix64 of the seed
// and j, stored little-endian.
static uint64_t randomWord(uint64_t seed, uint64_t index) { return mix64(seed * 0xD1B54A32D192ED03ull + index); }

// Text lines are 64 bytes: the seed's low 32 bits in hex, a colon, the line
// number in decimal, a blank, 44 letters and digits chosen by the seed and the
// line, then CR LF.
static void textLine(uint64_t seed, uint64_t line, char out[64])
{
    // 26 + 26 + 10 characters with the blank and the full stop make 64, so pick % 64 reaches each
    // one.
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789 .";
    char head[32];
    // The remainder keeps the line number to 8 digits, which makes the head exactly 8 + 1 + 8 + 1
    // = 18 characters.
    std::snprintf(head, sizeof head, "%08X:%08u ", static_cast<unsigned>(seed & 0xFFFFFFFFu),
                  static_cast<unsigned>(line % 100000000u));
    std::memcpy(out, head, 18);
    for (int i = 0; i < 44; ++i) {
        // line * 64 + i differs for each character of each line, as i stays below 64.
        uint64_t pick = mix64(seed ^ (line * 64 + static_cast<uint64_t>(i)) * 0x9E3779B97F4A7C15ull);
        out[18 + i] = alphabet[pick % 64];
    }
    out[62] = '\r';
    out[63] = '\n';
}

void generateContent(ContentKind kind, uint64_t seed, uint64_t offset, uint8_t* out, size_t count)
{
    switch (kind) {
    case ContentKind::zero: std::memset(out, 0, count); return;
    case ContentKind::random: {
        uint64_t index = offset >> 3;
        uint64_t word = randomWord(seed, index);
        for (size_t i = 0; i < count; ++i) {
            uint64_t at = offset + i;
            // A new word is needed only on crossing an 8-byte boundary. The stretch may start
            // inside a word: offset 13 starts with word 1, shifted right by 40 bits.
            if ((at >> 3) != index) word = randomWord(seed, index = at >> 3);
            out[i] = static_cast<uint8_t>(word >> (8 * (at & 7)));
        }
        return;
    }
    case ContentKind::text: {
        char line[64];
        // No offset divided by 64 can reach this value, so the first byte always has its line
        // made.
        uint64_t current = ~0ull;
        for (size_t i = 0; i < count; ++i) {
            uint64_t at = offset + i;
            if (at / 64 != current) {
                current = at / 64;
                textLine(seed, current, line);
            }
            out[i] = static_cast<uint8_t>(line[at % 64]);
        }
        return;
    }
    }
}

std::vector<uint8_t> generateContent(ContentKind kind, uint64_t seed, uint64_t size)
{
    std::vector<uint8_t> bytes(size);
    generateContent(kind, seed, 0, bytes.data(), bytes.size());
    return bytes;
}

std::string hex64(uint64_t value)
{
    // 16 digits and the closing null.
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(value));
    return text;
}

std::string contentHashText(ContentKind kind, uint64_t seed, uint64_t size)
{
    Fnv1a hash;
    uint8_t block[4096];
    // The last block may be short: 5000 bytes are hashed as 4096 and 904. A size of 0 gives the
    // hash's starting value.
    for (uint64_t offset = 0; offset < size; offset += sizeof block) {
        size_t piece = static_cast<size_t>(std::min<uint64_t>(sizeof block, size - offset));
        generateContent(kind, seed, offset, block, piece);
        hash.add(block, piece);
    }
    return hex64(hash.value());
}

}  // namespace mkhpfs
