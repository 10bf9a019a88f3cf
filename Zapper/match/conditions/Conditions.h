// The tests that limit a table line to a situation: the disc in the optical drive, the
// window in front, the firmware's Rozuroz IV state, the device that sent the report. Each
// reads the line's first record.
#pragma once

#include "DeviceId.h"
#include "Model.h"

#include <string>

class SysBridgeHelper;

constexpr HRESULT kConditionNoRecord = static_cast<HRESULT>(0x80000501);
// The device condition's text is no "VID_xxxx&PID_yyyy".
constexpr HRESULT kDeviceIdUnreadable = static_cast<HRESULT>(0x80000502);

// What the conditions of one record saw, for a tool that explains why a line runs or not. A
// condition given a witness fills in its part as it checks; its verdict, its pauses and its
// log texts are the same with or without one.
struct ConditionWitness {
    // The disc condition: the first optical drive ("D:", empty when the machine has none)
    // and the kinds of disc its marker files show, as disc sub-test bits.
    bool discAsked = false;
    std::wstring opticalDrive;
    DWORD discsFound = 0;
    // The window condition: the class and title texts it looked for (unreadable: the
    // condition text has a quote without its closing quote), the window in front and its
    // parent, and the window found by class and title with its style.
    bool windowAsked = false;
    bool windowTextUnreadable = false;
    std::wstring className;
    std::wstring title;
    bool frontWindow = false;
    std::wstring frontClass;
    std::wstring frontTitle;
    bool frontParent = false;
    std::wstring parentClass;
    bool windowFound = false;
    DWORD windowStyle = 0;
    // The Rozuroz IV condition: whether the hardware library answered, and its answer.
    bool instantTVAsked = false;
    bool bridgeAnswers = false;
    WORD errorCode = 0;
    WORD serviceId = 0;
    // The device condition: whether the event came from a device, and that device's ids.
    bool deviceAsked = false;
    bool deviceKnown = false;
    DeviceId device;
};

// The firmware's Rozuroz IV error codes; any other, 0 included, means active.
constexpr WORD kNoInstantTV = 0x8000;
constexpr WORD kInstantTVInactive = 0x8D50;

// The operating system never restricts a line.
class OsCondition : public Condition {
public:
    int isMatch() override { return 1; }
    [[nodiscard]] HRESULT setCmdInfo(CmdInfo* cmdInfo) noexcept override;
};

// The kind of disc in the first optical drive, by its marker files.
class MediaCondition : public Condition {
public:
    int isMatch() override;
    [[nodiscard]] HRESULT setCmdInfo(CmdInfo* cmdInfo) noexcept override;
    void setWitness(ConditionWitness* witness) { witness_ = witness; }

private:
    ConditionWitness* witness_ = nullptr; // not owned
};

// The window in front, its parent, or a top-level window by class and title. The condition
// text holds the class text, the title text and a third, unused field.
class ApplicationCondition : public Condition {
public:
    int isMatch() override;
    [[nodiscard]] HRESULT setCmdInfo(CmdInfo* cmdInfo) noexcept override;
    void setWitness(ConditionWitness* witness) { witness_ = witness; }

private:
    bool foregroundClassMatches() const;
    void witnessWindows() const;
    bool parentClassMatches() const;
    HWND findWindow() const;

    std::wstring className_;
    std::wstring title_;
    std::wstring extra_;
    ConditionWitness* witness_ = nullptr; // not owned
};

// The firmware's Rozuroz IV state, asked afresh at every check; never negated.
class InstantTVCondition : public Condition {
public:
    explicit InstantTVCondition(SysBridgeHelper* bridge) : bridge_(bridge) {}
    int isMatch() override;
    [[nodiscard]] HRESULT setCmdInfo(CmdInfo* cmdInfo) noexcept override;
    void setWitness(ConditionWitness* witness) { witness_ = witness; }

private:
    SysBridgeHelper* bridge_;             // not owned
    ConditionWitness* witness_ = nullptr; // not owned
};

// The device that sent the report, by its vendor and product ids. An event that no device
// sent (a wake-up code, the tile launcher's notification) meets the condition without one:
// it does not hold, negated it does.
class DeviceCondition : public Condition {
public:
    // `device`: the ids of the device that sent the event, null for none; not owned.
    explicit DeviceCondition(const DeviceId* device) : device_(device) {}
    int isMatch() override;
    // kDeviceIdUnreadable when the record's text names no device: the condition never holds.
    [[nodiscard]] HRESULT setCmdInfo(CmdInfo* cmdInfo) noexcept override;
    void setWitness(ConditionWitness* witness) { witness_ = witness; }

private:
    const DeviceId* device_;
    DeviceId wanted_;
    bool readable_ = false;
    ConditionWitness* witness_ = nullptr; // not owned
};
