// PROBE.COM: a DOS program that end-to-end tests drive from batch files.
//
//   PROBE INT nn [AX=hhhh] [BX=..] [CX=..] [DX=..] [SI=..] [DI=..] [DS=..] [ES=..] [STR=text]
//        issues INT nn with those registers (others 0, DS and ES the probe's
//        own segment; STR= puts the text in a buffer and DS:DX at it, STR2=
//        a second text with ES:DI at it) and prints the registers that come
//        back and the carry flag.
//   PROBE INT32 nn [EAX=hhhhhhhh] ... [EBP=..] [FS=..] [GS=..] [AX=..] ...
//        the same with the 32-bit registers, EBP, FS and GS, printed whole.
//   Either form takes CF=1 to make the call with the carry flag set, and IF=1
//   to make it with interrupts enabled and print the interrupt flag that
//   comes back as IF=n after CF.
//   PROBE VEC nn          prints interrupt vector nn as SSSS:OOOO
//   PROBE PEEK ssss:oooo n   prints n bytes from that address in hexadecimal
//   PROBE VECPEEK nn[+pppp] oooo n  the same at offset oooo of the segment
//                         that interrupt vector nn points into, moved up by
//                         pppp paragraphs (a handler's own code or data)
//   PROBE UNTOUCHED nn[+pppp] oooo n bb  counts the bytes from there on that
//                         still hold bb (how much of a filled stack was never used)
//   PROBE LOL oo n        prints n bytes of DOS's list of lists from offset oo
//   PROBE CDS d           prints the CDS entry of drive d (0 for A:), 51h
//                         bytes under DOS 3.x and 58h under later versions
//   PROBE WRITE path      opens path for writing (INT 21h AX=3D01h) and, if
//                         that succeeds, writes 5 bytes to it and closes it;
//                         prints "OPEN ...", "WRITE ..." and "CLOSE ..." lines
//   PROBE MCB             lists DOS's memory control blocks
//   PROBE SCREEN          prints the non-blank rows of the text screen
//   PROBE TRUENAME path   prints DOS's canonical form of path (INT 21h AH=60h),
//                         or the error code
//   PROBE FILE step ...   file handle calls, one step a word, numbers in hex;
//                         handles are numbered 0, 1, ... in the order of the
//                         opens. Each step prints one line:
//     O:mm:path           open (AX=3Dmmh)           "OPEN n AX=hhhh CF=c"
//     X:aaaa:mmmm:path    extended open (AX=6C00h, DX=action, BX=mode, CX=0)
//                                                   "XOPEN n AX=hhhh CX=hhhh CF=c"
//     R:n:cccc            read cccc bytes (at most 8000h)
//                                                   "READ n AX=hhhh CF=c SUM=hhhhhhhh"
//                         SUM is the 32-bit FNV-1a hash of the AX bytes read
//     S:n:m:oooooooo      seek (AX=42mmh, CX:DX=offset)
//                                                   "SEEK n AX=hhhh DX=hhhh CF=c"
//     I:n                 device information (AX=4400h)  "IOCTL n DX=hhhh CF=c"
//     T:n                 time and date (AX=5700h)  "TIME n CX=hhhh DX=hhhh CF=c"
//     C:n                 close (AH=3Eh)            "CLOSE n AX=hhhh CF=c"
//   PROBE FIND aa path    lists path (a pattern) with search attributes aa
//                         through INT 21h AH=4Eh and 4Fh in a DTA of its own:
//                         "BLOCK" and the 21 bytes of the search block after
//                         the find first, one "F name attr size date time"
//                         line per match (hexadecimal but the size), and
//                         "END" with the AX of the call that failed
//   PROBE FCB path        an FCB open (INT 21h AH=29h parses path into the
//                         FCB, AH=0Fh opens it), sequential reads of 128-byte
//                         records (AH=14h) until the end, the FCB close (AH=10h):
//                         "FCBOPEN AL=hh SIZE=n", "FCBREAD BYTES=n SUM=hhhhhhhh"
//                         (the bytes up to the file's size), "FCBCLOSE AL=hh";
//                         after a failed open "ERROR AX=hhhh" (AH=59h)
//   PROBE FCBFIND path    FCB find first and next (AH=11h, 12h) on the parsed
//                         pattern: one "FF name" line per match (the 11 bytes
//                         of the name field, blanks as they are), "END AL=hh"
//   PROBE QUIT [n]        ends the emulator with value n (default 0): QEMU
//                         through its debug-exit port; on Bochs and DOSBox,
//                         which have no exit value, n goes to A:\QUIT.TXT
//                         first (two hex digits) and then the machine stops
#include <stdint.h>

#include "platform/format.h"
#include "platform/heap.h"
#include "platform/platform.h"

namespace {

// The register image of one probe call; the assembly relies on the offsets.
struct ProbeRegisters {
    uint32_t eax, ebx, ecx, edx, esi, edi, ebp;
    uint16_t ds, es, fs, gs, flags;
};
static_assert(__builtin_offsetof(ProbeRegisters, ds) == 28, "probe image layout");
static_assert(__builtin_offsetof(ProbeRegisters, flags) == 36, "probe image layout");

}  // namespace

// The assembly routines take their arguments on the stack.
extern "C" {
__attribute__((regparm(0))) void probeInterrupt(uint32_t number, ProbeRegisters* image);
__attribute__((regparm(0))) void portOut8(uint32_t port, uint32_t value);
}

namespace {

constexpr uint16_t debugExitPort = 0xF4;  // QEMU's isa-debug-exit device
constexpr uint16_t bochsShutdownPort = 0x8900;
constexpr uint16_t interruptFlag = 0x0200;

char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// The command tail split into words; the PSP keeps at most 127 characters.
struct Words {
    char text[130];
    const char* word[32];
    uint8_t count;
};

void splitCommandTail(Words& words)
{
    FarPtr tail = makeFarPtr(platform::pspSegment(), 0x80);
    uint8_t length = platform::farRead8(tail);
    if (length > 127) length = 127;
    platform::farCopyIn(words.text, farAdvance(tail, 1), length);
    words.text[length] = '\0';
    words.count = 0;
    char* p = words.text;
    while (*p && words.count < 32) {
        while (isBlank(*p) || *p == '\r') *p++ = '\0';
        if (!*p) break;
        words.word[words.count++] = p;
        while (*p && !isBlank(*p) && *p != '\r') ++p;
    }
}

bool sameWord(const char* a, const char* b)
{
    while (*a && *b && upper(*a) == upper(*b)) ++a, ++b;
    return *a == '\0' && *b == '\0';
}

bool startsWith(const char* word, const char* prefix)
{
    while (*prefix && upper(*word) == *prefix) ++word, ++prefix;
    return *prefix == '\0';
}

bool parseHex(const char* text, uint32_t& value)
{
    value = 0;
    if (!*text) return false;
    for (; *text; ++text) {
        char c = upper(*text);
        uint32_t digit;
        if (c >= '0' && c <= '9')
            digit = static_cast<uint32_t>(c - '0');
        else if (c >= 'A' && c <= 'F')
            digit = static_cast<uint32_t>(c - 'A' + 10);
        else
            return false;
        value = value * 16 + digit;
    }
    return true;
}

bool parseFarAddress(const char* text, FarPtr& address)
{
    char segment[5];
    uint8_t n = 0;
    while (*text && *text != ':' && n < 4) segment[n++] = *text++;
    segment[n] = '\0';
    uint32_t s, o;
    if (*text != ':' || !parseHex(segment, s) || !parseHex(text + 1, o)) return false;
    address = makeFarPtr(static_cast<uint16_t>(s), static_cast<uint16_t>(o));
    return true;
}

// A register named in a word such as "AX=1234": where it goes and how wide it is.
struct RegisterField {
    const char* name;
    uint8_t offset;  // in ProbeRegisters
    uint8_t width;   // 2 or 4 bytes
};

constexpr RegisterField registerFields[] = {
    {"EAX=", 0, 4},  {"EBX=", 4, 4}, {"ECX=", 8, 4}, {"EDX=", 12, 4}, {"ESI=", 16, 4}, {"EDI=", 20, 4},
    {"EBP=", 24, 4}, {"AX=", 0, 2},  {"BX=", 4, 2},  {"CX=", 8, 2},   {"DX=", 12, 2},  {"SI=", 16, 2},
    {"DI=", 20, 2},  {"BP=", 24, 2}, {"DS=", 28, 2}, {"ES=", 30, 2},  {"FS=", 32, 2},  {"GS=", 34, 2},
};

// Sets the register a word names; a 16-bit name leaves the upper half alone.
bool setRegister(ProbeRegisters& r, const char* word)
{
    for (const RegisterField& field : registerFields) {
        if (!startsWith(word, field.name)) continue;
        uint32_t value;
        const char* digits = word + (field.width == 4 ? 4 : 3);
        if (!parseHex(digits, value)) return false;
        __builtin_memcpy(reinterpret_cast<uint8_t*>(&r) + field.offset, &value, field.width);  // little-endian
        return true;
    }
    return false;
}

void printRegisters(const ProbeRegisters& r)
{
    printFormatted("AX=%04X BX=%04X CX=%04X DX=%04X SI=%04X DI=%04X DS=%04X ES=%04X CF=%u\n", r.eax & 0xFFFFu,
                   r.ebx & 0xFFFFu, r.ecx & 0xFFFFu, r.edx & 0xFFFFu, r.esi & 0xFFFFu, r.edi & 0xFFFFu, r.ds, r.es,
                   r.flags & 1u);
}

void printWideRegisters(const ProbeRegisters& r)
{
    printFormatted("EAX=%08X EBX=%08X ECX=%08X EDX=%08X ESI=%08X EDI=%08X EBP=%08X ", r.eax, r.ebx, r.ecx, r.edx, r.esi,
                   r.edi, r.ebp);
    printFormatted("DS=%04X ES=%04X FS=%04X GS=%04X CF=%u\n", r.ds, r.es, r.fs, r.gs, r.flags & 1u);
}

int usage()
{
    printFormatted("PROBE: unknown command\n");
    return 2;
}

// Copies text into a 128-byte buffer; returns the buffer's far address.
FarPtr placeText(char* buffer, const char* text)
{
    uint8_t n = 0;
    for (; *text && n < 127; ++text) buffer[n++] = *text;
    buffer[n] = '\0';
    return platform::farAddressOf(buffer);
}

int commandInterrupt(const Words& words, bool wide)
{
    uint32_t number;
    if (words.count < 2 || !parseHex(words.word[1], number) || number > 0xFF) return usage();
    ProbeRegisters r{};
    r.ds = r.es = r.fs = r.gs = platform::dataSegment();
    bool showInterruptFlag = false;
    static char text[128];
    static char text2[128];
    for (uint8_t i = 2; i < words.count; ++i) {
        const char* word = words.word[i];
        if (startsWith(word, "STR=")) {
            FarPtr at = placeText(text, word + 4);
            r.ds = at.segment;
            r.edx = at.offset;
        } else if (startsWith(word, "STR2=")) {
            FarPtr at = placeText(text2, word + 5);
            r.es = at.segment;
            r.edi = at.offset;
        } else if (startsWith(word, "CF=1")) {
            r.flags = static_cast<uint16_t>(r.flags | 1);
        } else if (startsWith(word, "IF=1")) {
            r.flags = static_cast<uint16_t>(r.flags | interruptFlag);
            showInterruptFlag = true;
        } else if (!setRegister(r, word)) {
            return usage();
        }
    }
    probeInterrupt(number, &r);
    if (wide)
        printWideRegisters(r);
    else
        printRegisters(r);
    if (showInterruptFlag) printFormatted("IF=%u\n", (r.flags & interruptFlag) != 0 ? 1u : 0u);
    return 0;
}

int commandVector(const Words& words)
{
    uint32_t number;
    if (words.count != 2 || !parseHex(words.word[1], number) || number > 0xFF) return usage();
    uint32_t vector = platform::farRead32(makeFarPtr(0, static_cast<uint16_t>(number * 4)));
    printFormatted("%04X:%04X\n", vector >> 16, vector & 0xFFFFu);
    return 0;
}

void printBytes(FarPtr at, uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i) {
        printFormatted("%02X", platform::farRead8(farAdvance(at, static_cast<uint16_t>(i))));
        printFormatted((i % 16 == 15 || i + 1 == count) ? "\n" : " ");
    }
}

int commandPeek(const Words& words)
{
    FarPtr at;
    uint32_t count;
    if (words.count != 3 || !parseFarAddress(words.word[1], at) || !parseHex(words.word[2], count)) return usage();
    printBytes(at, count);
    return 0;
}

// "nn" or "nn+pppp": the segment interrupt vector nn points into, plus pppp paragraphs.
bool parseVectorSegment(const char* text, uint16_t& segment)
{
    char number[3];
    uint8_t n = 0;
    while (*text && *text != '+' && n < 2) number[n++] = *text++;
    number[n] = '\0';
    uint32_t vector, paragraphs = 0;
    if (!parseHex(number, vector) || (*text == '+' && !parseHex(text + 1, paragraphs)) || (*text && *text != '+'))
        return false;
    segment =
        static_cast<uint16_t>(platform::farRead16(makeFarPtr(0, static_cast<uint16_t>(vector * 4 + 2))) + paragraphs);
    return true;
}

int commandVectorPeek(const Words& words)
{
    uint16_t segment;
    uint32_t offset, count;
    if (words.count != 4 || !parseVectorSegment(words.word[1], segment) || !parseHex(words.word[2], offset) ||
        !parseHex(words.word[3], count))
        return usage();
    printBytes(makeFarPtr(segment, static_cast<uint16_t>(offset)), count);
    return 0;
}

int commandUntouched(const Words& words)
{
    uint16_t segment;
    uint32_t offset, count, pattern;
    if (words.count != 5 || !parseVectorSegment(words.word[1], segment) || !parseHex(words.word[2], offset) ||
        !parseHex(words.word[3], count) || !parseHex(words.word[4], pattern))
        return usage();
    uint32_t untouched = 0;
    while (untouched < count &&
           platform::farRead8(makeFarPtr(segment, static_cast<uint16_t>(offset + untouched))) == pattern)
        ++untouched;
    printFormatted("%lX\n", untouched);
    return 0;
}

// An INT 21h register image: AX, and DS = ES = FS = GS the probe's segment.
ProbeRegisters dosCall(uint32_t ax)
{
    ProbeRegisters r{};
    r.eax = ax;
    r.ds = r.es = r.fs = r.gs = platform::dataSegment();
    return r;
}

// INT 21h with AX = ax, DS:SI = source and ES:DI = destination.
ProbeRegisters dosCallFromTo(uint32_t ax, FarPtr source, FarPtr destination)
{
    ProbeRegisters r = dosCall(ax);
    r.ds = source.segment;
    r.esi = source.offset;
    r.es = destination.segment;
    r.edi = destination.offset;
    probeInterrupt(0x21, &r);
    return r;
}

FarPtr listOfLists()
{
    ProbeRegisters r = dosCall(0x5200);
    probeInterrupt(0x21, &r);
    return makeFarPtr(r.es, static_cast<uint16_t>(r.ebx));
}

int commandListOfLists(const Words& words)
{
    uint32_t offset, count;
    if (words.count != 3 || !parseHex(words.word[1], offset) || !parseHex(words.word[2], count)) return usage();
    printBytes(farAdvance(listOfLists(), static_cast<uint16_t>(offset)), count);
    return 0;
}

int commandMemoryBlocks()
{
    FarPtr lists = listOfLists();
    uint16_t segment = platform::farRead16(farAdvance(lists, static_cast<uint16_t>(0 - 2)));
    for (uint16_t n = 0; n < 200; ++n) {
        FarPtr block = makeFarPtr(segment, 0);
        uint8_t kind = platform::farRead8(block);
        if (kind != 'M' && kind != 'Z') break;
        uint16_t owner = platform::farRead16(farAdvance(block, 1));
        uint16_t size = platform::farRead16(farAdvance(block, 3));
        char name[9];
        for (uint8_t i = 0; i < 8; ++i) {
            char c = static_cast<char>(platform::farRead8(farAdvance(block, static_cast<uint16_t>(8 + i))));
            name[i] = (c >= 0x21 && c < 0x7F) ? c : '\0';
        }
        name[8] = '\0';
        printFormatted("MCB %04X OWNER %04X SIZE %04X NAME %s\n", segment, owner, size, name);
        if (kind == 'Z') break;
        segment = static_cast<uint16_t>(segment + size + 1);
    }
    return 0;
}

int commandScreen()
{
    constexpr uint16_t columns = 80, rows = 25;
    for (uint16_t row = 0; row < rows; ++row) {
        char line[columns + 1];
        uint16_t length = 0;
        for (uint16_t column = 0; column < columns; ++column) {
            char c = static_cast<char>(
                platform::farRead8(makeFarPtr(0xB800, static_cast<uint16_t>((row * columns + column) * 2))));
            line[column] = c;
            if (c != ' ' && c != '\0') length = static_cast<uint16_t>(column + 1);
        }
        line[length] = '\0';
        if (length > 0) printFormatted("%s\n", line);
    }
    return 0;
}

int commandCds(const Words& words)
{
    uint32_t drive;
    if (words.count != 2 || !parseHex(words.word[1], drive) || drive > 25) return usage();
    ProbeRegisters version = dosCall(0x3000);
    probeInterrupt(0x21, &version);
    uint16_t entrySize = (version.eax & 0xFFu) == 3 ? 0x51 : 0x58;
    FarPtr array = farPtrFromDword(platform::farRead32(farAdvance(listOfLists(), 0x16)));
    printBytes(farAdvance(array, static_cast<uint16_t>(drive * entrySize)), entrySize);
    return 0;
}

void printStep(const char* step, const ProbeRegisters& r)
{
    printFormatted("%s AX=%04X CF=%u\n", step, r.eax & 0xFFFFu, r.flags & 1u);
}

// INT 21h AH=40h and AH=3Eh on a handle.
ProbeRegisters writeHandle(uint32_t handle, const char* bytes, uint16_t count)
{
    FarPtr data = platform::farAddressOf(bytes);
    ProbeRegisters write = dosCall(0x4000);
    write.ebx = handle;
    write.ecx = count;
    write.ds = data.segment;
    write.edx = data.offset;
    probeInterrupt(0x21, &write);
    return write;
}

ProbeRegisters closeHandle(uint32_t handle)
{
    ProbeRegisters close = dosCall(0x3E00);
    close.ebx = handle;
    probeInterrupt(0x21, &close);
    return close;
}

int commandWrite(const Words& words)
{
    if (words.count != 2) return usage();
    static char path[128];
    static const char bytes[] = "MORV\n";
    FarPtr name = placeText(path, words.word[1]);
    ProbeRegisters open = dosCall(0x3D01);
    open.ds = name.segment;
    open.edx = name.offset;
    probeInterrupt(0x21, &open);
    printStep("OPEN", open);
    if (open.flags & 1u) return 0;
    printStep("WRITE", writeHandle(open.eax & 0xFFFFu, bytes, 5));
    printStep("CLOSE", closeHandle(open.eax & 0xFFFFu));
    return 0;
}

int commandTrueName(const Words& words)
{
    if (words.count != 2) return usage();
    static char path[128];
    static char canonical[128];
    ProbeRegisters r = dosCallFromTo(0x6000, placeText(path, words.word[1]), platform::farAddressOf(canonical));
    if (r.flags & 1u)
        printFormatted("ERROR %04X\n", r.eax & 0xFFFFu);
    else
        printFormatted("%s\n", canonical);
    return 0;
}

// ---- PROBE FILE ----------------------------------------------------------------

constexpr uint8_t fileHandleCount = 8;
constexpr uint16_t fileBufferBytes = 0x8000;

struct FileSteps {
    uint16_t handles[fileHandleCount];
    uint8_t opened;
};

// Splits a step at its colons into at most count fields, the last one taking
// the rest of the word (a path keeps its own colon). Gives the fields found.
uint8_t splitStep(const char* word, char* copy, const char* fields[], uint8_t count)
{
    uint8_t n = 0;
    while (*word && n < 127) copy[n++] = *word++;
    copy[n] = '\0';
    uint8_t found = 0;
    char* p = copy;
    fields[found++] = p;
    while (*p && found < count) {
        if (*p == ':') {
            *p = '\0';
            fields[found++] = p + 1;
        }
        ++p;
    }
    return found;
}

bool parseHexFields(const char* const fields[], uint8_t from, uint8_t to, uint32_t values[])
{
    for (uint8_t i = from; i < to; ++i)
        if (!parseHex(fields[i], values[i])) return false;
    return true;
}

uint32_t fnv1a(const uint8_t* bytes, uint16_t count)
{
    uint32_t hash = 0x811C9DC5u;
    for (uint16_t i = 0; i < count; ++i) hash = (hash ^ bytes[i]) * 0x01000193u;
    return hash;
}

// A handle call: BX the handle of step number n.
bool handleCall(FileSteps& steps, uint32_t number, uint32_t ax, ProbeRegisters& r)
{
    if (number >= steps.opened) return false;
    r = dosCall(ax);
    r.ebx = steps.handles[number];
    return true;
}

void keepHandle(FileSteps& steps, const ProbeRegisters& r)
{
    if (steps.opened < fileHandleCount) steps.handles[steps.opened++] = static_cast<uint16_t>(r.eax);
}

bool fileOpen(FileSteps& steps, const char* const fields[], uint8_t found, bool extended)
{
    static char path[128];
    uint32_t values[4] = {};
    const uint8_t pathField = extended ? 3 : 2;
    if (found != pathField + 1 || !parseHexFields(fields, 1, pathField, values)) return false;
    FarPtr name = placeText(path, fields[pathField]);
    ProbeRegisters r = dosCall(extended ? 0x6C00 : 0x3D00 | (values[1] & 0xFFu));
    r.ds = name.segment;
    if (extended) {
        r.edx = values[1];
        r.ebx = values[2];
        r.esi = name.offset;
    } else {
        r.edx = name.offset;
    }
    probeInterrupt(0x21, &r);
    uint8_t number = steps.opened;
    keepHandle(steps, r);
    if (extended)
        printFormatted("XOPEN %u AX=%04X CX=%04X CF=%u\n", number, r.eax & 0xFFFFu, r.ecx & 0xFFFFu, r.flags & 1u);
    else
        printFormatted("OPEN %u AX=%04X CF=%u\n", number, r.eax & 0xFFFFu, r.flags & 1u);
    return true;
}

bool fileRead(FileSteps& steps, const char* const fields[], uint8_t found)
{
    static uint8_t buffer[fileBufferBytes];
    uint32_t values[3];
    ProbeRegisters r;
    if (found != 3 || !parseHexFields(fields, 1, 3, values) || values[2] > fileBufferBytes ||
        !handleCall(steps, values[1], 0x3F00, r))
        return false;
    FarPtr at = platform::farAddressOf(buffer);
    r.ecx = values[2];
    r.ds = at.segment;
    r.edx = at.offset;
    probeInterrupt(0x21, &r);
    uint16_t got = (r.flags & 1u) ? 0 : static_cast<uint16_t>(r.eax);
    if (got > values[2]) got = static_cast<uint16_t>(values[2]);
    printFormatted("READ %lu AX=%04X CF=%u SUM=%08lX\n", values[1], r.eax & 0xFFFFu, r.flags & 1u, fnv1a(buffer, got));
    return true;
}

bool fileSeek(FileSteps& steps, const char* const fields[], uint8_t found)
{
    uint32_t values[4];
    ProbeRegisters r;
    if (found != 4 || !parseHexFields(fields, 1, 4, values) || values[2] > 2 ||
        !handleCall(steps, values[1], 0x4200 | values[2], r))
        return false;
    r.ecx = values[3] >> 16;
    r.edx = values[3] & 0xFFFFu;
    probeInterrupt(0x21, &r);
    printFormatted("SEEK %lu AX=%04X DX=%04X CF=%u\n", values[1], r.eax & 0xFFFFu, r.edx & 0xFFFFu, r.flags & 1u);
    return true;
}

// I, T and C: a call on the handle alone.
bool fileHandleStep(FileSteps& steps, char step, const char* const fields[], uint8_t found)
{
    uint32_t values[2];
    ProbeRegisters r;
    const uint32_t ax = step == 'I' ? 0x4400 : step == 'T' ? 0x5700 : 0x3E00;
    if (found != 2 || !parseHexFields(fields, 1, 2, values) || !handleCall(steps, values[1], ax, r)) return false;
    probeInterrupt(0x21, &r);
    if (step == 'I')
        printFormatted("IOCTL %lu DX=%04X CF=%u\n", values[1], r.edx & 0xFFFFu, r.flags & 1u);
    else if (step == 'T')
        printFormatted("TIME %lu CX=%04X DX=%04X CF=%u\n", values[1], r.ecx & 0xFFFFu, r.edx & 0xFFFFu, r.flags & 1u);
    else
        printFormatted("CLOSE %lu AX=%04X CF=%u\n", values[1], r.eax & 0xFFFFu, r.flags & 1u);
    return true;
}

bool fileStep(FileSteps& steps, const char* word)
{
    char copy[128];
    const char* fields[4];
    const char step = upper(word[0]);
    if (word[0] == '\0' || word[1] != ':') return false;
    switch (step) {
    case 'O': return fileOpen(steps, fields, splitStep(word, copy, fields, 3), false);
    case 'X': return fileOpen(steps, fields, splitStep(word, copy, fields, 4), true);
    case 'R': return fileRead(steps, fields, splitStep(word, copy, fields, 3));
    case 'S': return fileSeek(steps, fields, splitStep(word, copy, fields, 4));
    case 'I':
    case 'T':
    case 'C': return fileHandleStep(steps, step, fields, splitStep(word, copy, fields, 2));
    default: return false;
    }
}

int commandFile(const Words& words)
{
    FileSteps steps{};
    if (words.count < 2) return usage();
    for (uint8_t i = 1; i < words.count; ++i)
        if (!fileStep(steps, words.word[i])) return usage();
    return 0;
}

// The caller's find data in the DTA: attribute at 15h, time 16h, date 18h,
// size 1Ah, the name and a NUL at 1Eh.
void printFound(FarPtr dta)
{
    char name[13];
    for (uint16_t i = 0; i < 13; ++i)
        name[i] = static_cast<char>(platform::farRead8(farAdvance(dta, static_cast<uint16_t>(0x1E + i))));
    name[12] = '\0';
    printFormatted("F %s %02X %lu %04X %04X\n", name, platform::farRead8(farAdvance(dta, 0x15)),
                   platform::farRead32(farAdvance(dta, 0x1A)), platform::farRead16(farAdvance(dta, 0x18)),
                   platform::farRead16(farAdvance(dta, 0x16)));
}

int commandFind(const Words& words)
{
    uint32_t attributes;
    if (words.count != 3 || !parseHex(words.word[1], attributes)) return usage();
    static char path[128];
    static uint8_t dtaBuffer[128];
    FarPtr dta = platform::farAddressOf(dtaBuffer);
    ProbeRegisters setDta = dosCall(0x1A00);
    setDta.ds = dta.segment;
    setDta.edx = dta.offset;
    probeInterrupt(0x21, &setDta);
    FarPtr name = placeText(path, words.word[2]);
    ProbeRegisters r = dosCall(0x4E00);
    r.ecx = attributes;
    r.ds = name.segment;
    r.edx = name.offset;
    probeInterrupt(0x21, &r);
    if ((r.flags & 1u) == 0) {
        printFormatted("BLOCK ");
        printBytes(dta, 0x15);
    }
    for (uint16_t count = 0; (r.flags & 1u) == 0 && count < 20000; ++count) {
        printFound(dta);
        r = dosCall(0x4F00);
        probeInterrupt(0x21, &r);
    }
    printFormatted("END %04X\n", r.eax & 0xFFFFu);
    return 0;
}

// ---- PROBE FCB and FCBFIND -------------------------------------------------------

constexpr uint16_t fcbBytes = 37;
constexpr uint16_t fcbRecordSize = 0x0E;
constexpr uint16_t fcbFileSize = 0x10;
constexpr uint16_t fcbCurrentRecord = 0x20;
constexpr uint16_t fcbRecordBytes = 128;

// The path parsed into the FCB at fcb (INT 21h AX=2900h): AL of the parse.
uint8_t parseIntoFcb(const char* text, uint8_t* fcb)
{
    static char path[128];
    ProbeRegisters r = dosCallFromTo(0x2900, placeText(path, text), platform::farAddressOf(fcb));
    return static_cast<uint8_t>(r.eax & 0xFFu);
}

// An FCB call (DS:DX the FCB): its AL.
uint8_t fcbCall(uint32_t ah, uint8_t* fcb)
{
    FarPtr block = platform::farAddressOf(fcb);
    ProbeRegisters r = dosCall(ah << 8);
    r.ds = block.segment;
    r.edx = block.offset;
    probeInterrupt(0x21, &r);
    return static_cast<uint8_t>(r.eax & 0xFFu);
}

void setDta(const uint8_t* buffer)
{
    FarPtr at = platform::farAddressOf(buffer);
    ProbeRegisters r = dosCall(0x1A00);
    r.ds = at.segment;
    r.edx = at.offset;
    probeInterrupt(0x21, &r);
}

int commandFcb(const Words& words)
{
    if (words.count != 2) return usage();
    static uint8_t fcb[fcbBytes];
    static uint8_t record[fcbRecordBytes];
    parseIntoFcb(words.word[1], fcb);
    uint8_t opened = fcbCall(0x0F, fcb);
    const uint32_t size = static_cast<uint32_t>(fcb[fcbFileSize]) | (static_cast<uint32_t>(fcb[fcbFileSize + 1]) << 8) |
                          (static_cast<uint32_t>(fcb[fcbFileSize + 2]) << 16) |
                          (static_cast<uint32_t>(fcb[fcbFileSize + 3]) << 24);
    printFormatted("FCBOPEN AL=%02X SIZE=%lu\n", opened, opened == 0 ? size : 0ul);
    if (opened != 0) {
        ProbeRegisters error = dosCall(0x5900);
        probeInterrupt(0x21, &error);
        printFormatted("ERROR AX=%04X\n", error.eax & 0xFFFFu);
        return 0;
    }
    fcb[fcbRecordSize] = fcbRecordBytes;
    fcb[fcbRecordSize + 1] = 0;
    fcb[fcbCurrentRecord] = 0;
    setDta(record);
    uint32_t hash = 0x811C9DC5u, total = 0;
    // AL 0: a whole record; 3: the last, partial one; 1: nothing more.
    for (uint32_t records = 0; records < 0x10000u && total < size; ++records) {
        uint8_t result = fcbCall(0x14, fcb);
        if (result != 0 && result != 3) break;
        for (uint16_t i = 0; i < fcbRecordBytes && total < size; ++i, ++total) hash = (hash ^ record[i]) * 0x01000193u;
        if (result == 3) break;
    }
    printFormatted("FCBREAD BYTES=%lu SUM=%08lX\n", total, hash);
    printFormatted("FCBCLOSE AL=%02X\n", fcbCall(0x10, fcb));
    return 0;
}

int commandFcbFind(const Words& words)
{
    if (words.count != 2) return usage();
    static uint8_t fcb[fcbBytes];
    static uint8_t found[64];
    parseIntoFcb(words.word[1], fcb);
    setDta(found);
    uint8_t result = fcbCall(0x11, fcb);
    for (uint16_t count = 0; result == 0 && count < 20000; ++count) {
        char name[12];
        for (uint16_t i = 0; i < 11; ++i) name[i] = static_cast<char>(found[1 + i]);
        name[11] = '\0';
        printFormatted("FF %s\n", name);
        result = fcbCall(0x12, fcb);
    }
    printFormatted("END AL=%02X\n", result);
    return 0;
}

// Leaves the exit value where a harness finds it after an emulator that has
// no exit code of its own stopped: two hexadecimal digits and CR LF in
// A:\QUIT.TXT, with DOS's buffers written out (AH=0Dh) before the machine goes.
void recordQuitValue(uint32_t code)
{
    static char path[] = "A:\\QUIT.TXT";
    static char text[5];
    const char digits[] = "0123456789ABCDEF";
    text[0] = digits[(code >> 4) & 15u];
    text[1] = digits[code & 15u];
    text[2] = '\r';
    text[3] = '\n';
    FarPtr name = platform::farAddressOf(path);
    ProbeRegisters create = dosCall(0x3C00);
    create.ds = name.segment;
    create.edx = name.offset;
    probeInterrupt(0x21, &create);
    if ((create.flags & 1u) == 0) {
        writeHandle(create.eax & 0xFFFFu, text, 4);
        closeHandle(create.eax & 0xFFFFu);
    }
    ProbeRegisters flush = dosCall(0x0D00);
    probeInterrupt(0x21, &flush);
}

// Ends whichever emulator runs the probe; the first way that applies ends it.
// QEMU stops at the write to its debug-exit port with the value in its exit
// code. Bochs stops when "Shutdown" is written to its shutdown port, DOSBox
// at the undefined instruction FE F0 (it reports an illegal GRP4 call);
// neither carries a value, so it is recorded on the floppy first.
void endEmulator(uint32_t code)
{
    portOut8(debugExitPort, code);
    recordQuitValue(code);
    for (const char* c = "Shutdown"; *c; ++c) portOut8(bochsShutdownPort, static_cast<uint8_t>(*c));
    __asm__ volatile(".byte 0xFE, 0xF0");
}

int commandQuit(const Words& words)
{
    uint32_t code = 0;
    if (words.count > 2 || (words.count == 2 && !parseHex(words.word[1], code))) return usage();
    endEmulator(code & 0xFFu);
    return 0;
}

int runProbe()
{
    Words words;
    splitCommandTail(words);
    if (words.count == 0) return usage();
    const char* command = words.word[0];
    if (sameWord(command, "INT")) return commandInterrupt(words, false);
    if (sameWord(command, "INT32")) return commandInterrupt(words, true);
    if (sameWord(command, "VEC")) return commandVector(words);
    if (sameWord(command, "PEEK")) return commandPeek(words);
    if (sameWord(command, "VECPEEK")) return commandVectorPeek(words);
    if (sameWord(command, "UNTOUCHED")) return commandUntouched(words);
    if (sameWord(command, "LOL")) return commandListOfLists(words);
    if (sameWord(command, "MCB")) return commandMemoryBlocks();
    if (sameWord(command, "SCREEN")) return commandScreen();
    if (sameWord(command, "CDS")) return commandCds(words);
    if (sameWord(command, "WRITE")) return commandWrite(words);
    if (sameWord(command, "TRUENAME")) return commandTrueName(words);
    if (sameWord(command, "FILE")) return commandFile(words);
    if (sameWord(command, "FIND")) return commandFind(words);
    if (sameWord(command, "FCB")) return commandFcb(words);
    if (sameWord(command, "FCBFIND")) return commandFcbFind(words);
    if (sameWord(command, "QUIT")) return commandQuit(words);
    return usage();
}

}  // namespace

extern "C" int dosProgramStart()
{
    heap::initialize(platform::heapAreaBegin(), platform::heapAreaEnd());
    return runProbe();
}
