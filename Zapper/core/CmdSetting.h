// The button table's store: the machine-wide master under HKEY_LOCAL_MACHINE and the user's
// copy under HKEY_CURRENT_USER, which is made from the master on first use and refreshed
// whenever the master carries a newer version. Only the user's copy is loaded, unless the
// machine's policy "MachineTableOnly" holds: then the master is loaded, and the user's copy is
// neither read nor written.
#pragma once

#include "Model.h"
#include "TableDigest.h"
#include "TableRules.h"
#include "UniqueHandle.h"
#include "VersionCompare.h"

#include <string>
#include <vector>

// Result codes of the store.
constexpr HRESULT kSettingsReadFailed = static_cast<HRESULT>(0x80000101);
constexpr HRESULT kSettingsCreateFailed = static_cast<HRESULT>(0x80000102);
constexpr HRESULT kSettingsWriteFailed = static_cast<HRESULT>(0x80000103);

class CmdSetting {
public:
    CmdSetting() = default;
    virtual ~CmdSetting() = default;
    CmdSetting(const CmdSetting&) = delete;
    CmdSetting& operator=(const CmdSetting&) = delete;

    // Brings the user copy up to date and collects the active sets; the table's key stays
    // open. Under the policy, collects the master's sets instead.
    [[nodiscard]] HRESULT open() noexcept;
    // Appends the lines of every active set, in set order.
    [[nodiscard]] HRESULT loadButtonTable(ButtonTable& table) noexcept;
    void close() noexcept { tableKey_.reset(); }

    // 1 when the machine version is newer, -1 when the user version is, 0 when equal.
    static int VersionCompare(const wchar_t* machineVersion, const wchar_t* userVersion) {
        return compareSettingsVersions(machineVersion, userVersion);
    }

    const std::vector<std::wstring>& setNames() const { return setNames_; }
    // The fingerprint of what open and loadButtonTable read: the root's values, then each
    // active set's name and values.
    DWORD tableDigest() const { return digest_.value(); }

private:
    [[nodiscard]] HRESULT openMachineTable() noexcept;
    [[nodiscard]] HRESULT copyMachineSettings() noexcept;
    [[nodiscard]] HRESULT collectSetNames() noexcept;
    [[nodiscard]] HRESULT loadSet(HKEY setKey, const std::wstring& setName,
                                  ButtonTable& table) noexcept;

    // The root of the table that is loaded: the user's copy, or the master under the policy.
    HKEY tableHive_ = HKEY_CURRENT_USER;
    UniqueRegKey tableKey_;
    std::vector<std::wstring> setNames_;
    TableDigest digest_;
};
