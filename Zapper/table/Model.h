// The button table's in-memory form, the event that carries one button report through the
// manager, the comma-separated field reader, and the bases of conditions and commands.
#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct ButtonEvent {
    std::uint32_t reportId;
    std::uint32_t usagePage;
    std::uint32_t usage;
    std::uint32_t buttonCode;
};

constexpr size_t kConditionParamChars = 64; // 63 characters and the terminator
constexpr size_t kCmdParamChars = 180;      // 179 characters and the terminator

// The bits of a record that choose the classes built for it, named once for the dispatcher,
// the classes and the checker. The low bits of Condition and dwCmdType are the sub-tests and
// sub-codes of the class chosen.
// OSType
constexpr DWORD kOsConditionBit = 0x100;
// Condition
constexpr DWORD kMediaConditionBit = 0x200;
constexpr DWORD kApplicationConditionBit = 0x400;
constexpr DWORD kInstantTVConditionBit = 0x800;
// The device that sent the report, named in ConditionParam (DeviceId.h); no sub-tests. It
// cannot share a record with kApplicationConditionBit, which reads ConditionParam too.
constexpr DWORD kDeviceConditionBit = 0x1000;
constexpr DWORD kConditionClassBits =
    kMediaConditionBit | kApplicationConditionBit | kInstantTVConditionBit | kDeviceConditionBit;
// ConditionMode: the one value that negates the disc test, each window test and the device
// test; any other leaves them as they are.
constexpr DWORD kConditionNegated = 1;
// Condition, with kInstantTVConditionBit: the firmware states the line applies to. The run
// command of such a line adds the service id when kInstantTVActiveBit is set.
constexpr DWORD kNoInstantTVBit = 0x1;
constexpr DWORD kInstantTVInactiveBit = 0x2;
constexpr DWORD kInstantTVActiveBit = 0x4;
constexpr DWORD kInstantTVStateBits = kNoInstantTVBit | kInstantTVInactiveBit | kInstantTVActiveBit;
// The sub-tests of the disc condition (the low bits of Condition with kMediaConditionBit):
// the kind of disc, by its marker files. With kBluRay the other bits are not looked at.
constexpr DWORD kBluRay = 0x10;
constexpr DWORD kHdDvd = 0x01;
constexpr DWORD kHdDvdRecording = 0x08;
constexpr DWORD kDvdVideo = 0x02;
constexpr DWORD kDvdVideoRecording = 0x04;
constexpr DWORD kMediaTestBits =
    kBluRay | kHdDvd | kHdDvdRecording | kDvdVideo | kDvdVideoRecording;
// The sub-tests of the window condition (with kApplicationConditionBit); 0x08 means nothing.
constexpr DWORD kForegroundClass = 0x01;
constexpr DWORD kParentClass = 0x02;
constexpr DWORD kWindowExists = 0x04;
constexpr DWORD kWindowMaximized = 0x10;
constexpr DWORD kWindowMinimized = 0x20;
constexpr DWORD kWindowTestBits =
    kForegroundClass | kParentClass | kWindowExists | kWindowMaximized | kWindowMinimized;
// dwCmdType
constexpr DWORD kRunCommandBit = 0x100;
constexpr DWORD kKeyCommandBit = 0x200;
constexpr DWORD kHardCommandBit = 0x400;
constexpr DWORD kOtherCommandBit = 0x800;
constexpr DWORD kCommandClassBits =
    kRunCommandBit | kKeyCommandBit | kHardCommandBit | kOtherCommandBit;
constexpr DWORD kHoldKeyBit = 0x1;             // with kKeyCommandBit: a hold button
constexpr DWORD kBrightnessStepBit = 0x10;     // with kHardCommandBit
constexpr DWORD kBrightnessUpBit = 0x1;        // with kBrightnessStepBit; clear: down
constexpr DWORD kRunWithoutActivation = 0x101; // the one type that leaves Zapper behind
constexpr DWORD kEjectDisc = 0x801;            // the one type that ejects the disc

// A record's delay above this is taken as this, with an error in the log: a table value such as
// "FFFFFFFF" (INFINITE) must not block the only thread, and with it every button and "/exit".
constexpr DWORD kMaxRecordDelayMs = 30000;

// One command record of a button line. Every field is zero or empty at construction.
class CmdInfo {
public:
    virtual ~CmdInfo() = default;

    DWORD delay = 0;         // milliseconds paused before each command built from the record
    DWORD OSType = 0;        // kOsConditionBit attaches an OsCondition
    DWORD reserved = 0;      // kept from the table, unused
    DWORD Condition = 0;     // condition classes and their sub-tests, see above
    DWORD ConditionMode = 0; // kConditionNegated negates the media, application and device tests
    DWORD dwCmdType = 0;     // command classes and their sub-codes, see above
    wchar_t ConditionParam[kConditionParamChars] = {};
    wchar_t CmdParam[kCmdParamChars] = {};
    int isRepeat = 0; // set by the dispatcher before a key command is built
    int released = 0; // likewise: 1 when the triggering report was a release
};

// One button line: the button it answers and its command records, in line order.
class ButtonInfo {
public:
    virtual ~ButtonInfo() = default;

    std::vector<std::unique_ptr<CmdInfo>> cmdInfoList;
    DWORD usagePage = 0;
    DWORD usage = 0;
    DWORD buttonCode = 0;
    // Where the line comes from, for the log: its set, its value's name and its name field.
    std::wstring setName;
    std::wstring valueName;
    std::wstring name;
};

// The button table, in load order; earlier lines win.
using ButtonTable = std::vector<std::unique_ptr<ButtonInfo>>;

// Empties the table line by line, each line's records in order.
void clearButtonTable(ButtonTable& table) noexcept;

// Result codes of the field reader.
constexpr HRESULT kTokenLast = 0x40000201; // the line was empty or its last field was read
constexpr HRESULT kTokenUnclosed = static_cast<HRESULT>(0x80000201); // a quote is not closed

// Reads comma-separated fields with quoting. After a field is taken, the separator that ended
// it stays at the front of `line`, so every field after the first begins with it.
class Context {
public:
    virtual ~Context() = default;

    [[nodiscard]] HRESULT getNextToken(std::wstring& field);

    // The same reading of `text` from `position` on, without changing the text: `position`
    // moves past the field taken (the separator that ended it stays ahead), or stays where
    // it is when a quote is not closed. `line` and `token` are not touched; for a parser that
    // reads a whole line field by field without copying what is left of it each time. A field
    // is always a part of the text: the first form hands out that part, the second a copy.
    [[nodiscard]] HRESULT readField(std::wstring_view text, size_t& position,
                                    std::wstring_view& field) const;
    [[nodiscard]] HRESULT readField(std::wstring_view text, size_t& position,
                                    std::wstring& field) const;

    std::wstring line;
    std::wstring token;
    std::wstring separator = L",";
    std::wstring quote = L"\"";
};

// Distinct readers for the button fields and for the command records of a line.
class ButtonContext : public Context {};
class CmdContext : public Context {};

// A test that a table line applies, for the line's first record.
class Condition {
public:
    virtual ~Condition() = default;
    [[nodiscard]] virtual int isMatch() = 0;
    // 0 accepts the record; a code with the high bit set rejects it.
    [[nodiscard]] virtual HRESULT setCmdInfo(CmdInfo* cmdInfo) noexcept = 0;

protected:
    CmdInfo* cmdInfo_ = nullptr; // not owned
};

// An action of a table line.
class Command {
public:
    virtual ~Command() = default;
    // Nonzero: done, the queue goes on; 0: failed, the rest of the queue is dropped.
    [[nodiscard]] virtual int execute() = 0;
    [[nodiscard]] virtual HRESULT setCmdInfo(CmdInfo* cmdInfo) noexcept = 0;

    const CmdInfo* cmdInfo() const { return cmdInfo_; }

protected:
    CmdInfo* cmdInfo_ = nullptr; // not owned
};
