// The rules of the button table's store that Zapper acts on and the table checker explains,
// each written once: where the table lives, the names and limits of its values, which sets
// are active, when the user's copy is refreshed, and the program names a run command knows.
#pragma once

#include <windows.h>

#include <cstddef>

constexpr wchar_t kZapperRoot[] = L"SOFTWARE\\KESTREL\\Zapper";
constexpr wchar_t kCurrentVersion[] = L"CurrentVersion";
constexpr wchar_t kDelayAfterResume[] = L"DelayAfterResume";

// Enumeration limits of the store: value and subkey names of 63 characters (and the
// terminator), value data of 512 bytes (a line of 255 characters and its terminator). A
// longer name or data fails the whole load.
constexpr DWORD kTableNameChars = 64;
constexpr DWORD kTableDataBytes = 512;

// "DelayAfterResume" above this is taken as this: a wrong value must not block the only
// thread, and with it every button and "/exit", for hours.
constexpr DWORD kMaxDelayAfterResumeSeconds = 300;

// A root value whose name holds this text (case-sensitive) switches the set of that name.
constexpr wchar_t kSetSwitchMark[] = L"Setting";
// The line name, in any case, that machines listed in the machine table skip.
constexpr wchar_t kContentsSelectName[] = L"ContentsSelect";

// Whether a root value's name makes it a set's switch: it holds kSetSwitchMark.
[[nodiscard]] bool isSetSwitchName(const wchar_t* name) noexcept;
// Whether a root value switches its set on: a switch's name, and the first byte of its data is
// 1, whatever the value's type.
[[nodiscard]] bool isActiveSetSwitch(const wchar_t* name, const BYTE* data, size_t size) noexcept;

// The machine's policy that locks the table: with "MachineTableOnly" a REG_DWORD 1 under this
// key of HKEY_LOCAL_MACHINE, in its 64-bit view (where the policy tools write it), Zapper loads
// the master only and leaves the user's copy as it is. Any other type, size or number, or no
// value, is no policy.
constexpr wchar_t kZapperPolicyKey[] = L"SOFTWARE\\Policies\\KESTREL\\Zapper";
constexpr wchar_t kMachineTableOnly[] = L"MachineTableOnly";
constexpr DWORD kMachineTableOnlyOn = 1;

// Whether a "MachineTableOnly" value read as it is stored turns the policy on.
[[nodiscard]] bool isMachineTableOnly(DWORD type, const BYTE* data, size_t size) noexcept;

// Whether Zapper's start copies the master over the user's copy: when the master's version
// is newer (`comparison` is VersionCompare's result, 1 for newer), when the master has no
// version (copied on every start), and when the copy has none (a copy that did not finish).
[[nodiscard]] constexpr bool refreshesUserCopy(int comparison, bool machineHasVersion,
                                               bool userHasVersion) noexcept {
    return comparison == 1 || !machineHasVersion || !userHasVersion;
}

// The programs a run command knows by name (exactly, case-sensitive); any other name is
// looked up under App Paths.
constexpr wchar_t kStartpadProgram[] = L"Startpad.exe";   // beside Zapper
constexpr wchar_t kTunerdeskProgram[] = L"Tunerdesk.exe"; // beside Zapper
constexpr wchar_t kDvdPlayerProgram[] = L"WinDVD.exe";    // where its registry names it
constexpr wchar_t kVerdantProgram[] = L"Verdant.exe";     // the power-saving utility
