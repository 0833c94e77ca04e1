/*
 * Turns the text form of a description into Description records, and refuses bad input with a
 * DescriptionError that names the source and line. The text is first cut into tokens; the parser
 * then gathers the tokens of one line into a Statement, from which a function for that kind of
 * statement fills a record. Disk, partition, dir and file statements mark the settings they read
 * and end by rejecting the leftovers, so a misspelt key is reported. Blocks in braces are read by
 * recursion, with one read position shared by all levels.
 */
#include "mkhpfs/description_parser.h"

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <vector>

#include "mkhpfs/names.h"

namespace mkhpfs {
namespace {

// A word with equals set becomes a key=value setting, and one without it a plain word. The
// position counts characters of the decoded text, not of the source.
struct Token {
    enum Kind { word, open, close, endOfLine, endOfText } kind;
    std::string text;
    size_t equals = std::string::npos;  // position of the first '=' outside quotes
    int line = 0;
};

std::string quoteError(const std::string& source, int line, const std::string& message)
{
    return source + ":" + std::to_string(line) + ": " + message;
}

// Gives -1 for anything that is not a hexadecimal digit; callers test for a negative result before
// using the value.
int hexDigit(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Splits the text into words, braces and line ends. A word may hold quoted
// parts ("..." with the escapes \" \\ and \xHH); '#' outside quotes starts a
// comment that runs to the end of the line.
std::vector<Token> tokenize(const std::string& text, const std::string& source)
{
    std::vector<Token> tokens;
    int line = 1;
    size_t i = 0;
    // A quote is not a break, so quoted parts join the text around them: a"b c"d is the single
    // word ab cd.
    auto isBreak = [](char c) {
        return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '{' || c == '}' || c == '#';
    };
    while (i < text.size()) {
        char c = text[i];
        if (c == '#') {
            while (i < text.size() && text[i] != '\n') ++i;
        } else if (c == '\n') {
            // The token is pushed before the count goes up, so a line end belongs to the line it
            // closes.
            tokens.push_back({Token::endOfLine, "", std::string::npos, line});
            ++line;
            ++i;
        } else if (c == ' ' || c == '\t' || c == '\r') {
            ++i;
        } else if (c == '{' || c == '}') {
            tokens.push_back({c == '{' ? Token::open : Token::close, std::string(1, c), std::string::npos, line});
            ++i;
        } else {
            Token word{Token::word, "", std::string::npos, line};
            while (i < text.size() && !isBreak(text[i])) {
                if (text[i] != '"') {
                    // Only the first '=' outside quotes splits the word. In label="a=b" equals is
                    // 5, the key is label and the value a=b; a word quoted as a whole stays a
                    // plain word even with '=' in it.
                    if (text[i] == '=' && word.equals == std::string::npos) word.equals = word.text.size();
                    word.text += text[i++];
                    continue;
                }
                ++i;
                while (true) {
                    // Quoted text may not cross a line end, which keeps the line count right and
                    // reports a forgotten quote on its own line.
                    if (i >= text.size() || text[i] == '\n')
                        throw DescriptionError(quoteError(source, line, "unterminated quoted text"));
                    char q = text[i++];
                    if (q == '"') break;
                    if (q != '\\') {
                        word.text += q;
                        continue;
                    }
                    if (i >= text.size()) throw DescriptionError(quoteError(source, line, "dangling backslash"));
                    char e = text[i++];
                    // Both digits must be present, as in \x41 for 'A'. With fewer, the 'x' falls
                    // through to the unknown escape error below.
                    if (e == 'x' && i + 1 < text.size() && hexDigit(text[i]) >= 0 && hexDigit(text[i + 1]) >= 0) {
                        word.text += static_cast<char>(hexDigit(text[i]) * 16 + hexDigit(text[i + 1]));
                        i += 2;
                    } else if (e == '"' || e == '\\') {
                        word.text += e;
                    } else {
                        throw DescriptionError(quoteError(source, line, "unknown escape in quoted text"));
                    }
                }
            }
            tokens.push_back(word);
        }
    }
    // Closes the last line even when the text has no final newline. The endOfText token after it
    // is never consumed by the parser, so peek() cannot run past the end of the vector.
    tokens.push_back({Token::endOfLine, "", std::string::npos, line});
    tokens.push_back({Token::endOfText, "", std::string::npos, line});
    return tokens;
}

// One statement: its words up to the end of the line or an opening brace.
struct Statement {
    int line = 0;
    std::vector<std::string> words;             // words that are not key=value
    std::map<std::string, std::string> values;  // key=value words
    // Keys that have been read; finish() reports those in values that are not in here.
    std::set<std::string> used;
    bool hasBlock = false;
    std::string source;

    [[noreturn]] void fail(const std::string& message) const
    {
        throw DescriptionError(quoteError(source, line, message));
    }
    bool has(const std::string& key) const { return values.count(key) != 0; }
    std::string take(const std::string& key)
    {
        // Callers check has() first, because at() throws std::out_of_range for a missing key,
        // which would reach the user without source and line.
        used.insert(key);
        return values.at(key);
    }
    bool flag(const std::string& word)
    {
        // Starts at 1 to leave the statement's keyword alone. The word is removed once found, so
        // finish() does not count it; a second copy stays behind and is reported there as
        // unexpected.
        for (size_t i = 1; i < words.size(); ++i)
            if (words[i] == word) {
                words.erase(words.begin() + static_cast<long>(i));
                return true;
            }
        return false;
    }
    // Complains about every key and word that nothing consumed.
    void finish(size_t positional) const
    {
        for (const auto& [key, value] : values)
            if (!used.count(key)) fail("unknown setting '" + key + "'");
        // positional includes the keyword itself: a disk line passes 2, for "disk" and its name.
        if (words.size() > positional) fail("unexpected word '" + words[positional] + "'");
    }
};

uint64_t parseNumber(const std::string& text, const Statement& where, bool allowSuffix)
{
    if (text.empty()) where.fail("empty number");
    uint64_t value = 0;
    size_t i = 0;
    int base = 10;
    // The prefix needs at least one character after it. A bare "0x" is read as decimal 0 followed
    // by a stray 'x' and is refused below.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        i = 2;
    }
    size_t digits = 0;
    for (; i < text.size(); ++i, ++digits) {
        int d = base == 16 ? hexDigit(text[i]) : (text[i] >= '0' && text[i] <= '9' ? text[i] - '0' : -1);
        if (d < 0) break;
        // Tests before multiplying, since unsigned overflow would wrap unnoticed: value * base + d
        // fits exactly when value is at most (UINT64_MAX - d) / base.
        if (value > (UINT64_MAX - static_cast<uint64_t>(d)) / static_cast<uint64_t>(base))
            where.fail("number too large: " + text);
        value = value * static_cast<uint64_t>(base) + static_cast<uint64_t>(d);
    }
    if (digits == 0) where.fail("not a number: " + text);
    if (i < text.size()) {
        static const std::string suffixes = "KMG";
        // The cast to unsigned char is needed because toupper is undefined for negative values,
        // which bytes above 7Fh can be where char is signed.
        size_t power = suffixes.find(static_cast<char>(std::toupper(static_cast<unsigned char>(text[i]))));
        if (!allowSuffix || power == std::string::npos || i + 1 != text.size()) where.fail("not a number: " + text);
        // K, M and G sit at positions 0, 1 and 2, giving shifts of 10, 20 and 30 bits: "64K"
        // becomes 64 << 10 = 65536.
        value <<= 10 * (power + 1);
    }
    return value;
}

uint32_t parse32(const std::string& text, const Statement& where, bool allowSuffix = false)
{
    uint64_t value = parseNumber(text, where, allowSuffix);
    // Checked after the suffix has been applied, so "4G", which is 2 to the power 32, is refused
    // although its digits are small.
    if (value > 0xFFFFFFFFull) where.fail("number does not fit 32 bits: " + text);
    return static_cast<uint32_t>(value);
}

uint8_t parseHexByte(const std::string& text, const Statement& where)
{
    // The 0x prefix is optional and the digits are hexadecimal either way: "10" and "0x10" both
    // give 16. This differs from parseNumber, where "10" is ten.
    std::string digits =
        text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X') ? text.substr(2) : text;
    if (digits.empty() || digits.size() > 2 || hexDigit(digits[0]) < 0 ||
        (digits.size() == 2 && hexDigit(digits[1]) < 0))
        where.fail("expected a hexadecimal byte: " + text);
    return static_cast<uint8_t>(digits.size() == 1 ? hexDigit(digits[0])
                                                   : hexDigit(digits[0]) * 16 + hexDigit(digits[1]));
}

// Days from 1970-01-01 to the given civil date (proleptic Gregorian).
int64_t daysFromCivil(int64_t year, unsigned month, unsigned day)
{
    // January and February count as the last months of the year before, which puts the leap day at
    // the end of the shifted year and out of the way of the month formula.
    year -= month <= 2;
    int64_t era = (year >= 0 ? year : year - 399) / 400;
    unsigned yoe = static_cast<unsigned>(year - era * 400);
    // Day of the year counted from 1 March = 0. For 15 June the shifted month is 3, so (153 * 3 +
    // 2) / 5 = 92, plus 14 makes 106. The -3 wraps as an unsigned number, but the sum comes out
    // right.
    unsigned doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // An era of 400 years has 146097 days, and 719468 days lie between 0000-03-01 and 1970-01-01.
    // For 1994-06-15, era 4 and day 144011 within it give 584388 + 144011 - 719468 = 8931.
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

// Expands a name pattern for file number index: %d, %0Nd and %%.
std::string expandPattern(const std::string& pattern, uint32_t index, const Statement& where)
{
    std::string out;
    for (size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] != '%') {
            out += pattern[i];
            continue;
        }
        if (i + 1 < pattern.size() && pattern[i + 1] == '%') {
            out += '%';
            ++i;
            continue;
        }
        size_t j = i + 1;
        int width = 0;
        // A leading 0 selects zero padding and is then read again as part of the width, where it
        // changes nothing: "%03d" with index 7 gives 007, "%3d" gives two blanks and 7.
        bool zero = j < pattern.size() && pattern[j] == '0';
        while (j < pattern.size() && std::isdigit(static_cast<unsigned char>(pattern[j])))
            width = width * 10 + (pattern[j++] - '0');
        // A '%' at the very end of the pattern fails here too; a literal one has to be written %%.
        if (j >= pattern.size() || pattern[j] != 'd') where.fail("a pattern knows only %d, %0Nd and %%");
        char number[32];
        std::snprintf(number, sizeof number, zero ? "%0*u" : "%*u", width, index);
        out += number;
        // Leaves i on the 'd'; the loop's own increment steps past it.
        i = j;
    }
    return out;
}

std::string normalisePath(const std::string& path, const Statement& where)
{
    std::string out;
    size_t start = 0;
    // The <= lets a path that ends in '/' make one more round with an empty component. Without a
    // further slash, start becomes size + 1 and the loop ends.
    while (start <= path.size()) {
        size_t slash = path.find('/', start);
        if (slash == std::string::npos) slash = path.size();
        std::string component = path.substr(start, slash - start);
        // Empty components are dropped, so "/a//b/" becomes "a/b" and different spellings of one
        // path compare equal. A path of slashes alone leaves nothing and is refused at the end.
        if (!component.empty()) {
            // nameProblem returns the message itself; an empty string means the name is
            // acceptable.
            std::string problem = nameProblem(component);
            if (!problem.empty()) where.fail(problem + ": " + path);
            out += (out.empty() ? "" : "/") + component;
        }
        start = slash + 1;
    }
    if (out.empty()) where.fail("a path must name something below the root: " + path);
    return out;
}

// Recursive descent over the token list. A statement function receives a Statement whose line,
// including an opening brace, has already been consumed; it must then either run block() to read
// the contents or refuse the block, or the contents would be taken for statements of the level
// above.
class Parser {
public:
    Parser(const std::string& text, const std::string& source) : tokens_(tokenize(text, source)), source_(source) {}

    Description parseAll()
    {
        Description description;
        while (true) {
            skipLineEnds();
            if (peek().kind == Token::endOfText) break;
            Statement s = statement();
            if (s.words.empty() || s.words[0] != "disk") s.fail("expected 'disk'");
            description.disks.push_back(disk(s));
        }
        return description;
    }

    DamageDescription damageOnly()
    {
        Statement s = statement();
        // The text holds just the flag and its arguments, so the keyword is put in front to give
        // damage() the same shape as a line in a description. Empty text then fails there for want
        // of a flag name.
        s.words.insert(s.words.begin(), "damage");
        return damage(s);
    }

private:
    const Token& peek() const { return tokens_[position_]; }
    void skipLineEnds()
    {
        while (peek().kind == Token::endOfLine) ++position_;
    }

    Statement statement()
    {
        Statement s;
        s.source = source_;
        s.line = peek().line;
        while (peek().kind == Token::word) {
            const Token& t = tokens_[position_++];
            if (t.equals == std::string::npos) {
                s.words.push_back(t.text);
            } else {
                std::string key = t.text.substr(0, t.equals);
                // A repeated key is an error rather than the last one winning; the map could hold
                // only one of the two values.
                if (s.values.count(key)) s.fail("setting '" + key + "' given twice");
                s.values[key] = t.text.substr(t.equals + 1);
            }
        }
        if (peek().kind == Token::open) {
            ++position_;
            s.hasBlock = true;
        } else if (peek().kind == Token::endOfLine) {
            // A closing brace is left in place for block(), so a statement and the brace that ends
            // its block may share a line.
            ++position_;
        } else if (peek().kind != Token::close && peek().kind != Token::endOfText) {
            s.fail("unexpected text");
        }
        return s;
    }

    // Runs body on every statement of a block until its closing brace.
    template <typename Body>
    void block(const Statement& opener, Body body)
    {
        if (!opener.hasBlock) return;
        while (true) {
            skipLineEnds();
            if (peek().kind == Token::close) {
                ++position_;
                return;
            }
            // Reported at the line that opened the block, which is more use than the end of the
            // text.
            if (peek().kind == Token::endOfText) opener.fail("block is not closed");
            Statement inner = statement();
            // A line of settings alone, or a stray opening brace, has no words. Refusing it here
            // lets the bodies read words[0] without a check.
            if (inner.words.empty()) inner.fail("expected a statement");
            body(inner);
        }
    }

    DiskDescription disk(Statement& s)
    {
        DiskDescription d;
        d.line = s.line;
        if (s.words.size() < 2) s.fail("a disk needs a name");
        d.name = s.words[1];
        if (s.has("sectors")) d.sectors = parseNumber(s.take("sectors"), s, false);
        // Replaces the value of sectors= when both are given.
        if (s.has("size")) d.sectors = bytesToSectors(s.take("size"), s);
        if (d.sectors == 0) s.fail("a disk needs sectors= or size=");
        if (s.has("heads")) d.heads = static_cast<uint16_t>(parse32(s.take("heads"), s));
        if (s.has("spt")) d.sectorsPerTrack = static_cast<uint16_t>(parse32(s.take("spt"), s));
        if (d.heads < 1 || d.heads > 255) s.fail("heads must be 1 to 255");
        if (d.sectorsPerTrack < 1 || d.sectorsPerTrack > 63) s.fail("spt must be 1 to 63");
        // Comes before the block, so a mistake in the disk line is reported ahead of any inside
        // it.
        s.finish(2);
        // Passed by reference through all nested partitions, so default names are numbered across
        // the whole disk.
        int counter = 0;
        block(s, [&](Statement& inner) {
            if (inner.words[0] == "partition")
                d.partitions.push_back(partition(inner, d.name, counter));
            else if (inner.words[0] == "damage")
                d.damage.push_back(damage(inner));
            else
                inner.fail("a disk holds partition and damage lines");
        });
        return d;
    }

    uint64_t bytesToSectors(const std::string& text, const Statement& s)
    {
        uint64_t bytes = parseNumber(text, s, true);
        // "1M" gives 2048 sectors, while "1000" is refused instead of being rounded.
        if (bytes % 512 != 0) s.fail("a size must be a whole number of 512-byte sectors: " + text);
        return bytes / 512;
    }

    PartitionDescription partition(Statement& s, const std::string& diskName, int& counter)
    {
        PartitionDescription p;
        p.line = s.line;
        if (s.words.size() < 2) s.fail("partition needs a kind: hpfs, fat, extended or raw");
        const std::string& kind = s.words[1];
        if (!partitionKindNamed(kind, p.kind)) s.fail("unknown partition kind '" + kind + "'");
        // Default type bytes, which type= may override further down. A raw partition has no
        // default and must state its own.
        switch (p.kind) {
        case PartitionKind::hpfs: p.type = 0x07; break;
        case PartitionKind::fat: p.type = 0x06; break;
        case PartitionKind::extended: p.type = 0x05; break;
        case PartitionKind::raw:
            if (!s.has("type")) s.fail("a raw partition needs type=");
            break;
        }
        // Counts up even when name= follows, so naming one partition does not renumber the others.
        // An extended partition takes its number before its children: on disk d, the first
        // partition is d.1 and its first child d.2.
        p.name = diskName + "." + std::to_string(++counter);
        if (s.has("name")) p.name = s.take("name");
        if (s.has("type")) p.type = parseHexByte(s.take("type"), s);
        if (s.has("start")) p.start = parseNumber(s.take("start"), s, false);
        if (s.has("sectors")) p.sectors = parseNumber(s.take("sectors"), s, false);
        if (s.has("size")) p.sectors = bytesToSectors(s.take("size"), s);
        if (s.has("slot")) {
            uint32_t slot = parse32(s.take("slot"), s);
            if (slot > 3) s.fail("slot must be 0 to 3");
            p.slot = static_cast<int>(slot);
        }
        if (s.has("chs")) {
            std::string mode = s.take("chs");
            if (mode != "wrap" && mode != "max") s.fail("chs= takes max or wrap");
            p.chsWrap = mode == "wrap";
        }
        p.active = s.flag("active");
        // Each kind reads only its own settings, so label= on a raw partition stays unused and
        // finish() rejects it. These calls must therefore come before finish(), as must flag(),
        // which removes its word.
        if (p.kind == PartitionKind::hpfs) hpfsSettings(s, p.hpfs);
        if (p.kind == PartitionKind::fat) fatSettings(s, p.fat);
        s.finish(2);
        block(s, [&](Statement& inner) {
            const std::string& word = inner.words[0];
            // An HPFS volume keeps its damage with the volume description; for the other kinds it
            // goes to the partition itself.
            if (word == "damage") {
                (p.kind == PartitionKind::hpfs ? p.hpfs.damage : p.damage).push_back(damage(inner));
            } else if (p.kind == PartitionKind::extended && word == "partition") {
                // Recurses with the same disk name and counter, so extended partitions may nest.
                p.children.push_back(partition(inner, diskName, counter));
            } else if (p.kind == PartitionKind::hpfs && word == "dir") {
                p.hpfs.dirs.push_back(dir(inner));
            } else if (p.kind == PartitionKind::hpfs && word == "file") {
                p.hpfs.files.push_back(file(inner, std::nullopt));
            } else if (p.kind == PartitionKind::hpfs && word == "files") {
                files(inner, p.hpfs.files);
            } else {
                inner.fail("'" + word + "' does not belong in this partition");
            }
        });
        return p;
    }

    void hpfsSettings(Statement& s, HpfsDescription& h)
    {
        if (s.has("label")) {
            h.label = s.take("label");
            if (h.label->size() > 11) s.fail("a label has at most 11 bytes");
        }
        // nolabel wins over label=. An empty label and no label are different things: the first is
        // padded with blanks, the second is all zero.
        if (s.flag("nolabel"))
            h.label.reset();
        else if (!h.label)
            h.label = "";
        if (s.has("time")) h.time = timeValue(s.take("time"), s);
        if (s.has("serial")) h.serial = parse32(s.take("serial"), s);
        if (s.has("sparednodes")) {
            h.spareDirNodes = parse32(s.take("sparednodes"), s);
            if (h.spareDirNodes > 100) s.fail("sparednodes must be 0 to 100");
        }
        if (s.has("dirband")) {
            h.dirBandNodes = parse32(s.take("dirband"), s);
            if (*h.dirBandNodes < 1 || *h.dirBandNodes > 4096) s.fail("dirband must be 1 to 4096");
        }
        if (s.has("reserve")) h.reserve = reserveRange(s.take("reserve"), s);
    }

    // reserve=A..B: volume sectors A up to B, B itself not included.
    HpfsDescription::Reserve reserveRange(const std::string& text, const Statement& s)
    {
        size_t range = text.find("..");
        if (range == std::string::npos) s.fail("reserve= takes FIRST..END (volume sectors, END not included)");
        uint32_t first = parse32(text.substr(0, range), s);
        uint32_t end = parse32(text.substr(range + 2), s);
        if (end <= first) s.fail("reserve range is empty or runs backwards: " + text);
        // The end is excluded: "100..200" gives first 100 and count 100, covering sectors 100 to
        // 199.
        return {first, end - first};
    }

    void fatSettings(Statement& s, FatDescription& f)
    {
        if (s.has("fat")) {
            // Without fat= bits stays 0, which leaves the choice to the partition type.
            uint32_t bits = parse32(s.take("fat"), s);
            if (bits != 12 && bits != 16 && bits != 32) s.fail("fat= takes 12, 16 or 32");
            f.bits = static_cast<int>(bits);
        }
        if (s.has("label")) f.label = s.take("label");
        if (s.has("volid")) f.volumeId = parse32(s.take("volid"), s);
    }

    uint32_t timeValue(const std::string& text, const Statement& s)
    {
        try {
            return parseTime(text);
        } catch (const DescriptionError& error) {
            // parseTime knows neither source nor line, so its message is thrown again through
            // fail(), which adds them. fail() does not return, so no value is needed after it.
            s.fail(error.what());
        }
    }

    DirDescription dir(Statement& s)
    {
        DirDescription d;
        d.line = s.line;
        if (s.words.size() < 2) s.fail("dir needs a path");
        d.path = normalisePath(s.words[1], s);
        if (s.has("time")) d.time = timeValue(s.take("time"), s);
        if (s.has("attr")) d.attributes = parseHexByte(s.take("attr"), s);
        if (s.has("nodefill")) {
            d.nodeFill = parse32(s.take("nodefill"), s);
            if (d.nodeFill < 200 || d.nodeFill > 2048) s.fail("nodefill must be 200 to 2048");
        }
        s.finish(2);
        if (s.hasBlock) s.fail("dir takes no block");
        return d;
    }

    // One file line; for a files line, index is the number of the file.
    FileDescription file(Statement& s, std::optional<uint32_t> index)
    {
        FileDescription f;
        f.line = s.line;
        if (s.words.size() < 2) s.fail("file needs a path");
        // Patterns are expanded for files lines only; in a file line '%' is an ordinary character.
        // Expansion comes first so that normalisePath checks the finished name.
        std::string path = index ? expandPattern(s.words[1], *index, s) : s.words[1];
        f.path = normalisePath(path, s);
        uint32_t number = index.value_or(0);
        if (s.has("size")) f.size = sizeValue(s.values.at("size"), s, number);
        // Marking a key that was not given is harmless, as finish() looks only at keys present in
        // values.
        s.used.insert("size");
        Fnv1a pathHash;
        pathHash.add(reinterpret_cast<const uint8_t*>(f.path.data()), f.path.size());
        // Without seed= the seed comes from the normalised path, so it does not change when files
        // are added or reordered. With seed=10, a files line numbered from 0 gives its files the
        // seeds 10, 11, 12 and so on.
        f.seed = s.has("seed") ? parseNumber(s.values.at("seed"), s, false) + number : pathHash.value();
        s.used.insert("seed");
        if (s.has("content")) {
            s.used.insert("content");
            if (!contentKindNamed(s.values.at("content"), f.content)) s.fail("content= takes random, text or zero");
        }
        if (s.has("time")) {
            uint64_t step = s.has("timestep") ? parseNumber(s.values.at("timestep"), s, false) : 0;
            // With timestep=60, file number 3 gets the base time plus 180 seconds. A plain file
            // line has number 0 and so keeps the base time.
            f.time = static_cast<uint32_t>(timeValue(s.values.at("time"), s) + step * number);
        }
        s.used.insert("time");
        s.used.insert("timestep");
        if (s.has("attr")) f.attributes = parseHexByte(s.values.at("attr"), s);
        s.used.insert("attr");
        if (s.has("runs")) runs(s.values.at("runs"), s, f);
        s.used.insert("runs");
        if (s.has("gap")) f.gap = parse32(s.values.at("gap"), s);
        s.used.insert("gap");
        if (s.has("from")) f.placeFrom = parse32(s.values.at("from"), s);
        s.used.insert("from");
        if (s.has("tree")) {
            std::string tree = s.values.at("tree");
            if (tree == "auto")
                f.treeLevels = -1;
            else if (tree == "0" || tree == "1" || tree == "2")
                f.treeLevels = tree[0] - '0';
            else
                s.fail("tree= takes auto, 0, 1 or 2");
        }
        s.used.insert("tree");
        if (s.has("perleaf")) f.runsPerLeaf = parse32(s.values.at("perleaf"), s);
        s.used.insert("perleaf");
        if (s.has("perbranch")) f.branchesPerNode = parse32(s.values.at("perbranch"), s);
        s.used.insert("perbranch");
        if (f.runsPerLeaf < 1 || f.runsPerLeaf > 40) s.fail("perleaf must be 1 to 40");
        if (f.branchesPerNode < 1 || f.branchesPerNode > 60) s.fail("perbranch must be 1 to 60");
        if (s.has("lastbound")) {
            std::string bound = s.values.at("lastbound");
            if (bound != "max" && bound != "end") s.fail("lastbound= takes max or end");
            f.lastBoundMax = bound == "max";
        }
        s.used.insert("lastbound");
        extendedAttributes(s, f);
        // Every word after the path is checked here, so the finish() call below passes the full
        // word count and is left with the keys alone.
        for (size_t i = 2; i < s.words.size(); ++i) {
            if (s.words[i] == "adjacent")
                f.adjacent = true;
            else if (s.words[i] == "eaoutside")
                f.eaOutside = true;
            else
                s.fail("unexpected word '" + s.words[i] + "'");
        }
        if (s.hasBlock) s.fail("a file takes no block");
        s.finish(s.words.size());
        return f;
    }

    // ea=NAME:TEXT[,NAME:TEXT...] and mode=OCTAL (the MODE attribute of a
    // regular file with those permission bits).
    void extendedAttributes(Statement& s, FileDescription& f)
    {
        if (s.has("ea")) {
            // The added comma ends the last item like the others, so the loop needs no special
            // case for it. An empty ea= yields one empty item, which is refused for lacking a
            // colon.
            std::string list = s.values.at("ea") + ",";
            for (size_t start = 0, comma; (comma = list.find(',', start)) != std::string::npos; start = comma + 1) {
                std::string item = list.substr(start, comma - start);
                // Splits at the first colon, so a value may hold further colons but no comma. The
                // name must be 1 to 255 bytes long.
                size_t colon = item.find(':');
                if (colon == std::string::npos || colon == 0 || colon > 255) s.fail("ea= takes NAME:TEXT,...");
                f.eas.push_back({item.substr(0, colon), item.substr(colon + 1), 0});
            }
        }
        s.used.insert("ea");
        if (s.has("mode")) {
            uint64_t mode = 0;
            const std::string& text = s.values.at("mode");
            for (char c : text) {
                if (c < '0' || c > '7' || text.size() > 4) s.fail("mode= takes up to four octal digits");
                mode = mode * 8 + static_cast<uint64_t>(c - '0');
            }
            // 0100000 is the octal file type bit of a regular file, so mode=644 is stored as
            // 0100644.
            f.eas.push_back({"MODE", modeAttributeValue(0100000u | static_cast<uint32_t>(mode)), 0});
        }
        s.used.insert("mode");
        // Encoded just to measure it. This has to follow both ea= and mode=, since the limit
        // covers all attributes of the file together.
        size_t bytes = encodeExtendedAttributes(f.eas).size();
        if (bytes > 0xFFFF) s.fail("the extended attributes take more than 65535 bytes");
    }

    uint32_t sizeValue(const std::string& text, const Statement& s, uint32_t number)
    {
        size_t range = text.find("..");
        if (range == std::string::npos) return parse32(text, s, true);
        uint32_t low = parse32(text.substr(0, range), s, true);
        uint32_t high = parse32(text.substr(range + 2), s, true);
        if (high < low) s.fail("size range runs backwards: " + text);
        // Drawn from the file number and the lower bound instead of a running generator, so a
        // file's size does not depend on what was parsed before it.
        uint64_t pick = mix64(0x5EED0000ull + number + (static_cast<uint64_t>(low) << 32));
        // Both ends are included: 1K..4K has 3073 possible sizes, from 1024 to 4096. The sum is
        // done in 64 bits because 0..0xFFFFFFFF has 2 to the power 32 of them, which would wrap to
        // a division by zero.
        return low + static_cast<uint32_t>(pick % (static_cast<uint64_t>(high - low) + 1));
    }

    void runs(const std::string& text, const Statement& s, FileDescription& f)
    {
        // The comma decides the meaning: "3" asks for three runs of shared-out length, while "3,"
        // is a list with a single run of 3 sectors.
        if (text.find(',') == std::string::npos) {
            f.runCount = parse32(text, s);
            if (f.runCount == 0) s.fail("runs= must be at least 1");
            return;
        }
        std::stringstream list(text);
        std::string item;
        while (std::getline(list, item, ',')) {
            // An empty item, as in "3,,4", fails as an empty number.
            uint32_t length = parse32(item, s);
            if (length == 0) s.fail("a run has at least one sector");
            f.runLengths.push_back(length);
        }
        // Keeps the count in step with the list, replacing the default of 1.
        f.runCount = static_cast<uint32_t>(f.runLengths.size());
    }

    void files(Statement& s, std::vector<FileDescription>& out)
    {
        if (!s.has("count")) s.fail("files needs count=");
        // count and first must be taken before the copies are made: file() does not know these
        // keys, and its finish() would reject them if the copies did not carry them as used.
        uint32_t count = parse32(s.take("count"), s);
        uint32_t first = s.has("first") ? parse32(s.take("first"), s) : 0;
        if (s.hasBlock) s.fail("files takes no block");
        for (uint32_t i = 0; i < count; ++i) {
            // file() marks keys in the statement it is given, so each file works on a fresh copy.
            // first=5 with count=3 makes files 5, 6 and 7; count=0 makes none.
            Statement copy = s;
            out.push_back(file(copy, first + i));
        }
    }

    DamageDescription damage(Statement& s)
    {
        DamageDescription d;
        d.line = s.line;
        if (s.words.size() != 2) s.fail("damage needs exactly one flag name and key=value arguments");
        d.flag = s.words[1];
        // All settings are handed over as unparsed text and finish() is not called, so an unknown
        // key is not noticed at this point.
        d.args = s.values;
        if (s.hasBlock) s.fail("damage takes no block");
        return d;
    }

    std::vector<Token> tokens_;
    // Index of the next token to read. It only moves forward; there is no backtracking.
    size_t position_ = 0;
    std::string source_;
};

}  // namespace

uint32_t parseTime(const std::string& text)
{
    // Plain digits are seconds since 1970, so a bare year such as "1994" means 1994 seconds and
    // not a date.
    bool digitsOnly = !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
    if (digitsOnly) {
        unsigned long long value = std::stoull(text);
        if (value > 0xFFFFFFFFull) throw DescriptionError("time beyond 32 bits: " + text);
        return static_cast<uint32_t>(value);
    }
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    char tail = 0;
    int fields =
        std::sscanf(text.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%c", &year, &month, &day, &hour, &minute, &second, &tail);
    // 3 fields are a date, 5 add hours and minutes, 6 add seconds. An hour without minutes gives 4
    // and is refused; text after the seconds fills tail and gives 7. Parts left out stay 0, so a
    // bare date means midnight.
    bool shapeOk = fields == 3 || fields == 5 || fields == 6;
    if (!shapeOk || month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 59)
        throw DescriptionError("expected seconds or YYYY-MM-DD[THH:MM[:SS]]: " + text);
    // 1994-06-15T13:45:31 is 8931 * 86400 + 49531 = 771687931. The day count is 64 bits wide, so
    // dates beyond the 32-bit range reach the check below without overflowing.
    int64_t seconds = daysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) * 86400 +
                      hour * 3600 + minute * 60 + second;
    if (seconds < 0 || seconds > 0xFFFFFFFFll) throw DescriptionError("time out of range: " + text);
    return static_cast<uint32_t>(seconds);
}

Description parseDescription(const std::string& text, const std::string& sourceName)
{
    // sourceName is used only as the prefix of error messages.
    return Parser(text, sourceName).parseAll();
}

Description loadDescription(const std::string& path)
{
    // Binary mode keeps the bytes as they are; the tokenizer treats a carriage return as a blank,
    // so both styles of line end work.
    std::ifstream in(path, std::ios::binary);
    if (!in) throw DescriptionError("cannot read " + path);
    std::stringstream text;
    // An empty file sets the fail bit of text, but str() still returns an empty string, which
    // parses to a description without disks.
    text << in.rdbuf();
    return parseDescription(text.str(), path);
}

// There is no file to name here, so messages begin with "damage:1:" instead.
DamageDescription parseDamage(const std::string& text) { return Parser(text, "damage").damageOnly(); }

}  // namespace mkhpfs
