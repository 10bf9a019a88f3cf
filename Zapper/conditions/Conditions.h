// The tests that limit a table line to a situation: the disc in the optical drive, the
// window in front, the firmware's Rozuroz IV state. Each reads the line's first record.
#pragma once

#include "Model.h"

#include <string>

class SysBridgeHelper;

constexpr HRESULT kConditionNoRecord = static_cast<HRESULT>(0x80000501);

// The sub-tests of the disc condition (the low bits of Condition with kMediaConditionBit):
// the kind of disc, by its marker files. With kBluRay the other bits are not looked at.
constexpr DWORD kBluRay = 0x10;
constexpr DWORD kHdDvd = 0x01;
constexpr DWORD kHdDvdRecording = 0x08;
constexpr DWORD kDvdVideo = 0x02;
constexpr DWORD kDvdVideoRecording = 0x04;

// The sub-tests of the window condition (with kApplicationConditionBit); 0x08 means nothing.
constexpr DWORD kForegroundClass = 0x01;
constexpr DWORD kParentClass = 0x02;
constexpr DWORD kWindowExists = 0x04;
constexpr DWORD kWindowMaximized = 0x10;
constexpr DWORD kWindowMinimized = 0x20;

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
};

// The window in front, its parent, or a top-level window by class and title. The condition
// text holds the class text, the title text and a third, unused field.
class ApplicationCondition : public Condition {
public:
    int isMatch() override;
    [[nodiscard]] HRESULT setCmdInfo(CmdInfo* cmdInfo) noexcept override;

private:
    bool foregroundClassMatches() const;
    bool parentClassMatches() const;
    HWND findWindow() const;

    std::wstring className_;
    std::wstring title_;
    std::wstring extra_;
};

// The firmware's Rozuroz IV state, asked afresh at every check; never negated.
class InstantTVCondition : public Condition {
public:
    explicit InstantTVCondition(SysBridgeHelper* bridge) : bridge_(bridge) {}
    int isMatch() override;
    [[nodiscard]] HRESULT setCmdInfo(CmdInfo* cmdInfo) noexcept override;

private:
    SysBridgeHelper* bridge_; // not owned
};
