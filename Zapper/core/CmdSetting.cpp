#include "CmdSetting.h"

#include "ButtonLine.h"
#include "DebugLog.h"
#include "MachineTable.h"
#include "TablePolicy.h"

#include <cwchar>
#include <new>
#include <optional>

namespace {

constexpr DWORD kNameChars = kTableNameChars;
constexpr DWORD kDataBytes = kTableDataBytes;
constexpr DWORD kVersionBytes = 128; // 63 characters and the terminator

// The version buffer: 128 bytes offered to the registry, and one more character that stays
// zero, so that a value stored without its terminator still ends.
using VersionText = wchar_t[kVersionBytes / sizeof(wchar_t) + 1];

// Reads "CurrentVersion" into a zeroed buffer; a missing value leaves it empty.
void readVersion(HKEY key, VersionText& version) {
    DWORD size = kVersionBytes;
    std::fill(std::begin(version), std::end(version), L'\0');
    if (::RegQueryValueExW(key, kCurrentVersion, nullptr, nullptr, reinterpret_cast<BYTE*>(version),
                           &size) != ERROR_SUCCESS) {
        std::fill(std::begin(version), std::end(version), L'\0');
    }
}

bool hasValue(HKEY key, const wchar_t* name) {
    return ::RegQueryValueExW(key, name, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
}

// One value of an enumeration: its name, type and data. Data gets one spare terminator
// so that text stored without its own still ends.
struct EnumeratedValue {
    wchar_t name[kNameChars];
    DWORD type;
    BYTE data[kDataBytes + sizeof(wchar_t)];
    DWORD size;
};

// ERROR_SUCCESS, ERROR_NO_MORE_ITEMS, or a failure (a name or data over the limits).
LONG enumerateValue(HKEY key, DWORD index, EnumeratedValue& value) {
    std::fill(std::begin(value.name), std::end(value.name), L'\0');
    std::fill(std::begin(value.data), std::end(value.data), BYTE{0});
    DWORD nameChars = kNameChars;
    value.size = kDataBytes;
    return ::RegEnumValueW(key, index, value.name, &nameChars, nullptr, &value.type, value.data,
                           &value.size);
}

// Hands each value of `key`, in registry order, to `visit`, which returns false to stop.
// ERROR_SUCCESS when the values ended or `visit` stopped, else the enumeration's error. The
// caller logs and returns its own code, so that the log names the caller.
template <typename Visit>
LONG forEachValue(HKEY key, Visit&& visit) {
    EnumeratedValue value;
    for (DWORD index = 0;; ++index) {
        const LONG error = enumerateValue(key, index, value);
        if (error == ERROR_NO_MORE_ITEMS) {
            return ERROR_SUCCESS;
        }
        if (error != ERROR_SUCCESS) {
            return error;
        }
        if (!visit(value)) {
            return ERROR_SUCCESS;
        }
    }
}

// Copies the values and, recursively, the subkeys of one machine key into the user's tree.
// With `heldBack`, the key's "CurrentVersion" goes there instead of into the destination.
HRESULT copyKey(HKEY destination, HKEY source, const std::wstring& path,
                std::optional<EnumeratedValue>* heldBack) {
    bool written = true;
    const LONG valuesRead = forEachValue(source, [&](const EnumeratedValue& value) {
        if (heldBack && ::lstrcmpiW(value.name, kCurrentVersion) == 0) {
            *heldBack = value;
            return true;
        }
        written = ::RegSetValueExW(destination, value.name, 0, value.type, value.data,
                                   value.size) == ERROR_SUCCESS;
        return written;
    });
    if (valuesRead != ERROR_SUCCESS) {
        LOG_ERROR_CODE(kSettingsReadFailed);
        return kSettingsReadFailed;
    }
    if (!written) {
        LOG_ERROR_CODE(kSettingsWriteFailed);
        return kSettingsWriteFailed;
    }
    for (DWORD index = 0;; ++index) {
        wchar_t name[kNameChars] = {};
        DWORD nameChars = kNameChars;
        const LONG error =
            ::RegEnumKeyExW(source, index, name, &nameChars, nullptr, nullptr, nullptr, nullptr);
        if (error == ERROR_NO_MORE_ITEMS) {
            return S_OK;
        }
        if (error != ERROR_SUCCESS) {
            LOG_ERROR_CODE(kSettingsReadFailed);
            return kSettingsReadFailed;
        }
        const std::wstring childPath = path + L"\\" + name;
        UniqueRegKey machineChild;
        if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, childPath.c_str(), 0, KEY_READ,
                            machineChild.put()) != ERROR_SUCCESS) {
            LOG_ERROR_CODE(kSettingsReadFailed);
            return kSettingsReadFailed;
        }
        UniqueRegKey userChild;
        if (::RegCreateKeyExW(HKEY_CURRENT_USER, childPath.c_str(), 0, nullptr,
                              REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, userChild.put(),
                              nullptr) != ERROR_SUCCESS) {
            LOG_ERROR_CODE(kSettingsCreateFailed);
            return kSettingsCreateFailed;
        }
        const HRESULT result = copyKey(userChild.get(), machineChild.get(), childPath, nullptr);
        if (FAILED(result)) {
            return result;
        }
    }
}

} // namespace

HRESULT CmdSetting::open() noexcept {
    LOG_SCOPE(L"CmdSetting::open");
    if (machineTableOnlyPolicy()) {
        return openMachineTable();
    }
    tableHive_ = HKEY_CURRENT_USER;
    const LONG userError =
        ::RegOpenKeyExW(HKEY_CURRENT_USER, kZapperRoot, 0, KEY_READ, tableKey_.put());
    if (userError == ERROR_FILE_NOT_FOUND) {
        const HRESULT result = copyMachineSettings();
        if (FAILED(result)) {
            return result;
        }
        return collectSetNames();
    }
    if (userError != ERROR_SUCCESS) {
        LOG_ERROR_CODE(kSettingsReadFailed);
        return kSettingsReadFailed;
    }

    UniqueRegKey machineKey;
    if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, kZapperRoot, 0, KEY_READ, machineKey.put()) !=
        ERROR_SUCCESS) {
        LOG_ERROR_CODE(kSettingsReadFailed);
        return kSettingsReadFailed;
    }
    VersionText userVersion;
    VersionText machineVersion;
    readVersion(tableKey_.get(), userVersion);
    readVersion(machineKey.get(), machineVersion);
    const bool machineHasVersion = hasValue(machineKey.get(), kCurrentVersion);
    const bool userHasVersion = hasValue(tableKey_.get(), kCurrentVersion);
    machineKey.reset();

    LOG_INF(L"Current user version is:%s;Local machine version is:%s", userVersion, machineVersion);
    // One copy where the rule asks for it: a second one, for a master without a version whose
    // version read as newer, would write the same values again.
    if (refreshesUserCopy(VersionCompare(machineVersion, userVersion), machineHasVersion,
                          userHasVersion)) {
        const HRESULT result = copyMachineSettings();
        if (FAILED(result)) {
            return result;
        }
    }
    return collectSetNames();
}

// The policy decides: the master is the table. The user's copy is not opened at all, so that it
// stays as the user left it for when the policy goes.
HRESULT CmdSetting::openMachineTable() noexcept {
    LOG_INF(L"Policy %s: the machine's table is loaded, the user's copy is left as it is",
            kMachineTableOnly);
    tableHive_ = HKEY_LOCAL_MACHINE;
    if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, kZapperRoot, 0, KEY_READ, tableKey_.put()) !=
        ERROR_SUCCESS) {
        LOG_ERROR_CODE(kSettingsReadFailed);
        return kSettingsReadFailed;
    }
    return collectSetNames();
}

HRESULT CmdSetting::copyMachineSettings() noexcept {
    UniqueRegKey machineKey;
    if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, kZapperRoot, 0, KEY_READ, machineKey.put()) !=
        ERROR_SUCCESS) {
        LOG_ERROR_CODE(kSettingsReadFailed);
        return kSettingsReadFailed;
    }
    if (::RegCreateKeyExW(HKEY_CURRENT_USER, kZapperRoot, 0, nullptr, REG_OPTION_NON_VOLATILE,
                          KEY_ALL_ACCESS, nullptr, tableKey_.put(), nullptr) != ERROR_SUCCESS) {
        LOG_ERROR_CODE(kSettingsCreateFailed);
        return kSettingsCreateFailed;
    }
    // The user's "CurrentVersion" is written last, once everything else is copied: a copy that
    // fails part way leaves the user copy without it (or with its old one), so every start
    // copies again, and fails the same way, until the master is mended.
    std::optional<EnumeratedValue> version;
    const HRESULT result = copyKey(tableKey_.get(), machineKey.get(), kZapperRoot, &version);
    if (FAILED(result)) {
        return result;
    }
    if (version && ::RegSetValueExW(tableKey_.get(), version->name, 0, version->type, version->data,
                                    version->size) != ERROR_SUCCESS) {
        LOG_ERROR_CODE(kSettingsWriteFailed);
        return kSettingsWriteFailed;
    }
    return S_OK;
}

HRESULT CmdSetting::collectSetNames() noexcept {
    setNames_.clear();
    digest_ = TableDigest();
    const LONG error = forEachValue(tableKey_.get(), [this](const EnumeratedValue& value) {
        digest_.addValue(value.name, value.type, value.data, value.size);
        // Only the first data byte counts, whatever the value's type.
        if (isActiveSetSwitch(value.name, value.data, value.size)) {
            setNames_.emplace_back(value.name);
        }
        return true;
    });
    if (error != ERROR_SUCCESS) {
        LOG_ERROR_CODE(kSettingsReadFailed);
        return kSettingsReadFailed;
    }
    return S_OK;
}

HRESULT CmdSetting::loadButtonTable(ButtonTable& table) noexcept {
    if (!tableKey_) {
        LOG_ERROR_CODE(kSettingsReadFailed);
        return kSettingsReadFailed;
    }
    for (const std::wstring& name : setNames_) {
        const std::wstring path = std::wstring(kZapperRoot) + L"\\" + name;
        UniqueRegKey setKey;
        if (::RegOpenKeyExW(tableHive_, path.c_str(), 0, KEY_READ, setKey.put()) != ERROR_SUCCESS) {
            LOG_ERROR_CODE(kSettingsReadFailed);
            return kSettingsReadFailed;
        }
        digest_.addSet(name.c_str());
        const HRESULT result = loadSet(setKey.get(), name, table);
        if (FAILED(result)) {
            return result;
        }
    }
    return S_OK;
}

HRESULT CmdSetting::loadSet(HKEY setKey, const std::wstring& setName, ButtonTable& table) noexcept {
    const LONG error = forEachValue(setKey, [&](const EnumeratedValue& value) {
        digest_.addValue(value.name, value.type, value.data, value.size);
        const std::wstring_view line(reinterpret_cast<const wchar_t*>(value.data));
        // Only on a listed machine does the name matter; parsing judges the line.
        if (machineListed && isContentsSelectLine(line)) {
            return true;
        }
        std::unique_ptr<ButtonInfo> button(new (std::nothrow) ButtonInfo);
        if (button && parseButtonLine(line, *button)) {
            button->setName = setName;
            button->valueName = value.name;
            table.push_back(std::move(button));
        }
        return true;
    });
    if (error != ERROR_SUCCESS) {
        LOG_ERROR_CODE(kSettingsReadFailed);
        return kSettingsReadFailed;
    }
    return S_OK;
}
