// A small DOS for the simulated PC: the records a redirector works with (list
// of lists, CDS array, SDA, SFT, DTA) in the layout of the chosen version, the
// INT 21h functions the installer uses, and DOS's own INT 2Fh handler, which
// records every call that reaches it and returns it unchanged.
//
// INT 21h functions: 30h version (AL major, AH minor), 52h list of lists
// (ES:BX), 5D06h SDA (DS:SI, CX and DX its size), 6504h the file-name
// upper-case table (ES:DI, CX = 5), 35h/25h get/set any vector,
// 40h write to handle 1 (standard output), 31h stay resident, 4Ch exit.
// Violations: any other function, any INT 21h while the driver serves a
// redirector call, and any INT 21h the program makes after it has ended.
//
// issueRedirectorCall() makes a redirector call the way DOS does: it fills the
// SDA fields the call names, puts the object in ES:DI and DOS's data segment
// in DS, and calls INT 2Fh with AX = 11xxh.
#pragma once
#include <stdint.h>

#include <array>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "platform/far_ptr.h"
#include "platform/host/cpu_registers.h"
#include "platform/host/memory.h"
#include "platform/simdos/dos_layout.h"
#include "platform/simdos/file_name_tables.h"

namespace sim {

class Machine;

struct DosVersion {
    uint8_t major;
    uint8_t minor;  // hundredths: 3.30 has minor 30
};
std::ostream& operator<<(std::ostream& out, const DosVersion& version);  // "DOS 3.30"

struct DosConfig {
    DosVersion version{5, 0};
    uint8_t lastDrive = 5;  // CDS entries A: ... (at most 26)
    // driveFlags of A:, B:, ...; drives not listed get 0 (free). The default
    // is FreeDOS's with a floppy boot: A: and B: physical, C: to E: free.
    std::vector<uint16_t> driveFlags{0x4000, 0x4000};
    bool noCdsArray = false;  // the list of lists' cdsArray reads FFFFh:FFFFh
    // The file-name upper-case table AX=6504h gives (FreeDOS's by default);
    // none: the call fails with error 1, as a DOS without it answers.
    std::optional<FileNameTable> fileNameTable = freeDosFileNameTable();
};

// The fields of a CDS entry that a redirector works with.
struct CdsEntry {
    std::array<uint8_t, dos_layout::cds::currentPathSize> currentPath{};
    uint16_t driveFlags = 0;
    FarPtr dpb{0, 0};
    uint16_t redirectorData = 0;
    uint16_t word4B = 0;
    uint16_t redirectorTag = 0;
    uint16_t rootOffset = 0;

    std::string path() const;               // currentPath up to its NUL
    void setPath(const std::string& text);  // all 67 bytes: text, then zeros
};

// The fields of an SFT entry that a redirector works with.
struct SftEntry {
    uint16_t handleCount = 0;
    uint16_t openMode = 0;
    uint8_t fileAttribute = 0;
    uint16_t deviceInfo = 0;
    FarPtr devicePointer{0, 0};
    uint16_t startCluster = 0;
    uint16_t fileTime = 0;
    uint16_t fileDate = 0;
    uint32_t fileSize = 0;
    uint32_t filePosition = 0;
    uint16_t relativeCluster = 0;
    uint32_t dirSector = 0;
    uint8_t dirEntryIndex = 0;
    std::array<uint8_t, dos_layout::sft::fcbNameSize> fcbName{};

    std::string fcbNameText() const { return std::string(fcbName.begin(), fcbName.end()); }
};

// SDA fields a redirector call sets; those left empty keep what the SDA holds.
struct SdaFields {
    std::optional<std::string> fileName1;  // at most 127 characters
    std::optional<std::string> fileName2;  // at most 127 characters
    std::optional<FarPtr> currentCds;
    std::optional<uint8_t> searchAttributes;
    std::optional<uint8_t> accessMode;
    std::optional<uint16_t> sftIndex;
    std::optional<FarPtr> currentDta;
    // DOS 5 and later only; setting them under DOS 3.x is a setup error.
    std::optional<uint16_t> extOpenAction;
    std::optional<uint16_t> extOpenAttribute;
    std::optional<uint16_t> extOpenMode;
};

struct RedirectorCall {
    uint8_t function = 0;  // AL
    SdaFields sda;
    FarPtr esdi{0, 0};  // the object: an SFT entry, a CDS entry, a search block, or 0:0
    // BX, CX, DX, SI, BP and FLAGS as the caller has them; AX, DS, ES and DI
    // are set from function, ds and esdi. FreeDOS enters with CX = 0, carry
    // clear and interrupts enabled.
    CpuRegisters registers{0, 0, 0, 0, 0, 0, 0, 0, 0, 0x0202};
    std::optional<uint16_t> ds;  // DOS's data segment unless given
    // Records which bytes outside the program's resident data area the INT 2Fh
    // call changed (RedirectorResult::written); costs two copies of memory.
    bool recordWrites = false;
};

struct RedirectorResult {
    SdaFields sda;                       // the SDA fields the call set
    CpuRegisters sent;                   // the image INT 2Fh was issued with
    CpuRegisters returned;               // what the caller got back
    std::vector<CpuRegisters> passedOn;  // the images DOS's own INT 2Fh handler received meanwhile
    // With recordWrites: the runs of bytes the call changed, by linear
    // address, outside the program's resident data area (after the SDA was filled).
    std::vector<ByteRange> written;

    bool carry() const { return returned.carry(); }
    uint16_t ax() const { return returned.ax; }
    bool reachedPreviousHandler() const { return !passedOn.empty(); }
};

// What DOS knows of the program it runs.
struct ProcessRecord {
    enum class State { none, running, resident, exited };
    State state = State::none;
    uint8_t exitCode = 0;
    uint16_t paragraphsKept = 0;  // of a program that stayed resident
};

class SimulatedDos {
public:
    // Lays out the records and takes INT 21h and INT 2Fh.
    SimulatedDos(Machine& machine, const DosConfig& config);

    DosVersion version() const { return config_.version; }
    bool usesDos3Layout() const { return config_.version.major <= 3; }
    const dos_layout::SdaLayout& sdaLayout() const;
    uint16_t cdsEntrySize() const;
    uint16_t sftEntrySize() const;
    uint8_t lastDrive() const { return config_.lastDrive; }
    // How this DOS upper-cases a name (its file-name table, or none).
    std::string upperCasedName(const std::string& name) const;

    // ---- Where the records are ----
    FarPtr listOfLists() const;
    FarPtr sda() const;
    FarPtr cdsAddress(uint8_t drive) const;  // drive 0 is A:
    FarPtr sftAddress(uint16_t index) const;
    FarPtr defaultDta() const;
    FarPtr sdaField(uint16_t offset) const { return farAdvance(sda(), offset); }

    // ---- Changing the machine's state ----
    void setCdsArrayMissing(bool missing);
    void setDriveFlags(uint8_t drive, uint16_t flags);

    // ---- Records, read and written field by field ----
    CdsEntry readCds(uint8_t drive) const;
    void writeCds(uint8_t drive, const CdsEntry& entry);
    SftEntry readSft(uint16_t index) const;
    void writeSft(uint16_t index, const SftEntry& entry);
    // Zero-fills an SFT entry, as DOS does before it hands one to an open;
    // returns its address.
    FarPtr clearSft(uint16_t index);
    void fillSda(const SdaFields& fields);
    SdaFields readSda() const;  // every field the layout has

    // ---- Redirector calls ----
    RedirectorResult issueRedirectorCall(const RedirectorCall& call);
    const std::vector<CpuRegisters>& passedOnCalls() const { return passedOn_; }
    void clearPassedOnCalls() { passedOn_.clear(); }

    // ---- The program ----
    const ProcessRecord& process() const { return process_; }
    // Between these two calls INT 21h belongs to the running program: after
    // it has ended (31h or 4Ch) any further INT 21h is a violation.
    void beginProgram();
    void endProgram();

private:
    void buildListOfLists();
    void buildCdsArray();
    void buildSda();
    void buildSft();
    void buildFileNameTable();
    bool serveFileNameTable(CpuRegisters& registers);
    void serveInt21(CpuRegisters& registers);
    bool refuseInt21(CpuRegisters& registers);
    void serveInt2F(CpuRegisters& registers);
    FarPtr cdsArrayAddress() const;

    Machine& machine_;
    DosConfig config_;
    std::vector<CpuRegisters> passedOn_;
    ProcessRecord process_;
    bool programActive_ = false;
};

}  // namespace sim
