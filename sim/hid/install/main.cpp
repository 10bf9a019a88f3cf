// Installs the simulated HID devices into the Wine prefix as Wine installs its own root
// devices: a root device per collection, then the driver from the INF beside this program.
// Adds more devices, each described by a device file (DeviceFile.h), as root devices whose
// parameters the driver reads. A 64-bit program, because it writes the system's driver folder
// and service keys, which a 32-bit program would reach only through WOW64's redirection.
//   hidsim-install install | add FILE... | remove [DEVICE...] | check | status
#include <windows.h>

#include <cfgmgr32.h>
// MinGW-w64's hidsdi.h declares the functions without C linkage.
extern "C" {
#include <hidsdi.h>
}
#include <newdev.h>
#include <setupapi.h>

#include "../../support/SimHelpers.h"
#include "DeviceFile.h"
#include "HidSimControl.h"
#include "KestrelHidSim.h"
#include "UniqueDevInfo.h"
#include "UniqueHandle.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <cwctype>
#include <optional>
#include <string>
#include <vector>

namespace {

struct ServiceTraits {
    static SC_HANDLE invalid() noexcept { return nullptr; }
    static void close(SC_HANDLE handle) noexcept { ::CloseServiceHandle(handle); }
};
using UniqueService = UniqueResource<SC_HANDLE, ServiceTraits>;

enum ExitCode : int { Done = 0, Failed = 1, BadArguments = 2 };

constexpr DWORD kReadyTimeoutMs = 30000;
constexpr DWORD kStopTimeoutMs = 15000;
constexpr DWORD kPollMs = 20;

void report(const wchar_t* what, DWORD error) {
    std::fwprintf(stderr, L"hidsim-install: %ls: %ls\n", what, hidsim::errorText(error).c_str());
}

std::wstring lower(std::wstring text) {
    for (wchar_t& c : text) {
        c = static_cast<wchar_t>(std::towlower(c));
    }
    return text;
}

std::wstring besideProgram(const wchar_t* name) {
    return sim::besideModule(name);
}

// Polls until `condition` holds or the time is up.
template <typename Condition>
bool waitFor(Condition condition, DWORD timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        if (condition()) {
            return true;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        ::Sleep(kPollMs);
    }
}

std::wstring instanceId(const khs_device_desc& device) {
    return std::wstring(KHS_DEVICE_ID) + L"\\" + device.instance;
}

std::wstring addedInstanceId(const std::wstring& name) {
    std::wstring id = std::wstring(KHS_DEVICE_ID) + L"\\" + KHS_ADDED_INSTANCE_PREFIX + name;
    for (wchar_t& c : id) {
        c = static_cast<wchar_t>(std::towupper(c));
    }
    return id;
}

bool isAddedInstance(const std::wstring& id) {
    return lower(id).rfind(lower(std::wstring(KHS_DEVICE_ID) + L"\\" + KHS_ADDED_INSTANCE_PREFIX),
                           0) == 0;
}

// The instance ids of our root devices that are registered, present or not.
std::vector<std::wstring> registeredDevices() {
    std::vector<std::wstring> found;
    UniqueDevInfo set(::SetupDiGetClassDevsW(nullptr, L"ROOT", nullptr, DIGCF_ALLCLASSES));
    if (!set) {
        return found;
    }
    const std::wstring prefix = lower(std::wstring(KHS_DEVICE_ID) + L"\\");
    SP_DEVINFO_DATA data = {};
    data.cbSize = sizeof data;
    for (DWORD i = 0; ::SetupDiEnumDeviceInfo(set.get(), i, &data); ++i) {
        wchar_t id[MAX_DEVICE_ID_LEN] = {};
        if (::SetupDiGetDeviceInstanceIdW(set.get(), &data, id, MAX_DEVICE_ID_LEN, nullptr) &&
            lower(id).rfind(prefix, 0) == 0) {
            found.emplace_back(id);
        }
    }
    return found;
}

// Present HID interfaces whose path holds `marker` (lower case), as SetupDi lists them to
// programs.
unsigned presentInterfaces(const std::wstring& marker) {
    GUID hidGuid;
    ::HidD_GetHidGuid(&hidGuid);
    UniqueDevInfo set(
        ::SetupDiGetClassDevsW(&hidGuid, nullptr, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE));
    if (!set) {
        return 0;
    }
    unsigned count = 0;
    SP_DEVICE_INTERFACE_DATA iface = {};
    iface.cbSize = sizeof iface;
    for (DWORD i = 0; ::SetupDiEnumDeviceInterfaces(set.get(), nullptr, &hidGuid, i, &iface); ++i) {
        std::vector<BYTE> buffer(sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W) +
                                 MAX_PATH * sizeof(wchar_t));
        auto* detail = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_W*>(buffer.data());
        detail->cbSize = sizeof *detail;
        if (::SetupDiGetDeviceInterfaceDetailW(
                set.get(), &iface, detail, static_cast<DWORD>(buffer.size()), nullptr, nullptr) &&
            lower(detail->DevicePath).find(marker) != std::wstring::npos) {
            ++count;
        }
    }
    return count;
}

// Those of all our devices.
unsigned presentInterfaces() {
    return presentInterfaces(lower(std::wstring(KHS_DEVICE_ID).substr(5))); // "kestrelhidsim"
}

// Ready: the control device answers, every registered device (built-in or added) is served
// and waits for input, and programs can find every one's HID interface.
bool ready() {
    const size_t registered = registeredDevices().size();
    hidsim::Control control;
    khs_status status = {};
    if (control.open() != ERROR_SUCCESS || control.status(status) != ERROR_SUCCESS) {
        return false;
    }
    size_t served = 0;
    for (const khs_device_status& device : status.devices) {
        served += hidsim::deviceReady(device) ? 1 : 0;
    }
    return served == registered && presentInterfaces() == registered;
}

enum class Registered { Created, AlreadyThere, Failed };

// Registers the root device `id` with our hardware id; `data` then names it in `set`.
Registered registerDevice(HDEVINFO set, const std::wstring& id, SP_DEVINFO_DATA& data) {
    // REG_MULTI_SZ: the id, then an empty string.
    const std::wstring hardwareIds = std::wstring(KHS_HARDWARE_ID) + L'\0' + L'\0';
    data = {};
    data.cbSize = sizeof data;
    if (!::SetupDiCreateDeviceInfoW(set, id.c_str(), &GUID_NULL, nullptr, nullptr, 0, &data)) {
        if (::GetLastError() == ERROR_DEVINST_ALREADY_EXISTS) {
            return Registered::AlreadyThere;
        }
        report(L"SetupDiCreateDeviceInfo", ::GetLastError());
        return Registered::Failed;
    }
    if (!::SetupDiSetDeviceRegistryPropertyW(
            set, &data, SPDRP_HARDWAREID, reinterpret_cast<const BYTE*>(hardwareIds.data()),
            static_cast<DWORD>(hardwareIds.size() * sizeof(wchar_t)))) {
        report(L"SPDRP_HARDWAREID", ::GetLastError());
        return Registered::Failed;
    }
    if (!::SetupDiCallClassInstaller(DIF_REGISTERDEVICE, set, &data)) {
        report(L"DIF_REGISTERDEVICE", ::GetLastError());
        return Registered::Failed;
    }
    return Registered::Created;
}

bool registerDevices() {
    UniqueDevInfo set(::SetupDiCreateDeviceInfoList(nullptr, nullptr));
    if (!set) {
        report(L"SetupDiCreateDeviceInfoList", ::GetLastError());
        return false;
    }
    for (const khs_device_desc& device : khs_devices) {
        SP_DEVINFO_DATA data;
        if (registerDevice(set.get(), instanceId(device), data) == Registered::Failed) {
            return false;
        }
    }
    return true;
}

std::optional<std::string> readWholeFile(const std::wstring& path) {
    UniqueFileHandle file(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                        OPEN_EXISTING, 0, nullptr));
    if (!file) {
        return std::nullopt;
    }
    std::string bytes;
    char chunk[4096];
    DWORD read = 0;
    while (::ReadFile(file.get(), chunk, sizeof chunk, &read, nullptr) && read) {
        bytes.append(chunk, read);
    }
    return bytes;
}

// The driver goes to system32\drivers under a new name first: the running one, if any, keeps
// its file, and the rename replaces the name atomically. Wine refuses to replace the image of
// a running driver, so an unchanged one stays as it is (a device plugged in again).
bool copyDriver() {
    wchar_t system[MAX_PATH] = {};
    ::GetSystemDirectoryW(system, MAX_PATH);
    const std::wstring target = std::wstring(system) + L"\\drivers\\" + KHS_DRIVER_FILE;
    const std::wstring fresh = target + L".new";
    const std::wstring source = besideProgram(KHS_DRIVER_FILE);
    const std::string wanted = readWholeFile(source).value_or(std::string());
    if (!wanted.empty() && wanted == readWholeFile(target).value_or(std::string())) {
        return true;
    }
    if (!::CopyFileW(source.c_str(), fresh.c_str(), FALSE)) {
        report(L"copying the driver", ::GetLastError());
        return false;
    }
    if (!::MoveFileExW(fresh.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING)) {
        report(L"replacing the driver", ::GetLastError());
        return false;
    }
    return true;
}

// Starts the service when it is not running, which enumerates the root devices; when it runs,
// Wine enumerates them again and starts the new ones, leaving the others running.
bool updateDriver() {
    const std::wstring inf = besideProgram(L"KestrelHidSim.inf");
    BOOL reboot = FALSE;
    if (!::UpdateDriverForPlugAndPlayDevicesW(nullptr, KHS_HARDWARE_ID, inf.c_str(), 0, &reboot)) {
        report(L"UpdateDriverForPlugAndPlayDevices", ::GetLastError());
        return false;
    }
    return true;
}

int installDevices() {
    if (!copyDriver() || !registerDevices() || !updateDriver()) {
        return Failed;
    }
    if (!waitFor(ready, kReadyTimeoutMs)) {
        std::fwprintf(stderr, L"hidsim-install: the devices did not become ready\n");
        return Failed;
    }
    return Done;
}

// The device files, read and checked; nothing when one is bad, with the message printed.
std::optional<std::vector<hidsim::DeviceFile>>
readDeviceFiles(const std::vector<std::wstring>& paths) {
    std::vector<hidsim::DeviceFile> files;
    for (const std::wstring& path : paths) {
        const auto text = readWholeFile(path);
        if (!text) {
            report(path.c_str(), ::GetLastError());
            return std::nullopt;
        }
        const hidsim::DeviceFileReading reading = hidsim::readDeviceFile(*text);
        if (!reading.device) {
            if (reading.line) {
                std::fwprintf(stderr, L"hidsim-install: %ls:%u: %ls\n", path.c_str(), reading.line,
                              reading.error.c_str());
            } else {
                std::fwprintf(stderr, L"hidsim-install: %ls: %ls\n", path.c_str(),
                              reading.error.c_str());
            }
            return std::nullopt;
        }
        for (const hidsim::DeviceFile& earlier : files) {
            if (hidsim::sameDeviceName(earlier.name, reading.device->name)) {
                std::fwprintf(stderr,
                              L"hidsim-install: %ls:%u: an earlier file names a device %ls\n",
                              path.c_str(), reading.device->nameLine, earlier.name.c_str());
                return std::nullopt;
            }
        }
        files.push_back(*reading.device);
    }
    return files;
}

bool setValue(HKEY key, const wchar_t* name, DWORD type, const void* data, size_t size) {
    const LSTATUS status = ::RegSetValueExW(key, name, 0, type, static_cast<const BYTE*>(data),
                                            static_cast<DWORD>(size));
    if (status != ERROR_SUCCESS) {
        report(name, static_cast<DWORD>(status));
        return false;
    }
    return true;
}

bool setDword(HKEY key, const wchar_t* name, DWORD value) {
    return setValue(key, name, REG_DWORD, &value, sizeof value);
}

// The device's parameters, which the driver reads when the HID class adds the device.
bool writeParameters(HDEVINFO set, SP_DEVINFO_DATA& data, const hidsim::DeviceFile& file) {
    const HKEY opened =
        ::SetupDiCreateDevRegKeyW(set, &data, DICS_FLAG_GLOBAL, 0, DIREG_DEV, nullptr, nullptr);
    if (opened == INVALID_HANDLE_VALUE) {
        report(L"SetupDiCreateDevRegKey", ::GetLastError());
        return false;
    }
    const UniqueRegKey key(opened);
    return setValue(key.get(), KHS_PARAMETER_NAME, REG_SZ, file.name.c_str(),
                    (file.name.size() + 1) * sizeof(wchar_t)) &&
           setDword(key.get(), KHS_PARAMETER_VENDOR_ID, file.vendorId) &&
           setDword(key.get(), KHS_PARAMETER_PRODUCT_ID, file.productId) &&
           setDword(key.get(), KHS_PARAMETER_VERSION, file.versionNumber) &&
           setValue(key.get(), KHS_PARAMETER_DESCRIPTOR, REG_BINARY, file.descriptor.data(),
                    file.descriptor.size());
}

std::optional<std::vector<BYTE>> queryValue(HKEY key, const wchar_t* name, DWORD type) {
    DWORD found = 0;
    DWORD size = 0;
    if (::RegQueryValueExW(key, name, nullptr, &found, nullptr, &size) != ERROR_SUCCESS ||
        found != type) {
        return std::nullopt;
    }
    std::vector<BYTE> data(size);
    if (::RegQueryValueExW(key, name, nullptr, &found, data.data(), &size) != ERROR_SUCCESS) {
        return std::nullopt;
    }
    data.resize(size);
    return data;
}

// Whether the device registered as `id` was added from a file saying the same.
bool sameParameters(const std::wstring& id, const hidsim::DeviceFile& file) {
    UniqueDevInfo set(::SetupDiCreateDeviceInfoList(nullptr, nullptr));
    SP_DEVINFO_DATA data = {};
    data.cbSize = sizeof data;
    if (!set || !::SetupDiOpenDeviceInfoW(set.get(), id.c_str(), nullptr, 0, &data)) {
        return false;
    }
    const HKEY opened =
        ::SetupDiOpenDevRegKey(set.get(), &data, DICS_FLAG_GLOBAL, 0, DIREG_DEV, KEY_READ);
    if (opened == INVALID_HANDLE_VALUE) {
        return false;
    }
    const UniqueRegKey key(opened);
    const auto dword = [&](const wchar_t* name) -> std::optional<DWORD> {
        const auto value = queryValue(key.get(), name, REG_DWORD);
        if (!value || value->size() != sizeof(DWORD)) {
            return std::nullopt;
        }
        DWORD number = 0;
        std::memcpy(&number, value->data(), sizeof number);
        return number;
    };
    const auto name = queryValue(key.get(), KHS_PARAMETER_NAME, REG_SZ);
    const auto descriptor = queryValue(key.get(), KHS_PARAMETER_DESCRIPTOR, REG_BINARY);
    const std::wstring wantedName = file.name + L'\0';
    return name && name->size() == wantedName.size() * sizeof(wchar_t) &&
           std::memcmp(name->data(), wantedName.data(), name->size()) == 0 &&
           dword(KHS_PARAMETER_VENDOR_ID) == file.vendorId &&
           dword(KHS_PARAMETER_PRODUCT_ID) == file.productId &&
           dword(KHS_PARAMETER_VERSION) == file.versionNumber && descriptor &&
           std::vector<BYTE>(file.descriptor.begin(), file.descriptor.end()) == *descriptor;
}

// Unplugs the root device `id` and waits until programs no longer find it.
int removeRootDevice(const std::wstring& id, const std::wstring& name) {
    UniqueDevInfo set(::SetupDiCreateDeviceInfoList(nullptr, nullptr));
    SP_DEVINFO_DATA data = {};
    data.cbSize = sizeof data;
    if (!set || !::SetupDiOpenDeviceInfoW(set.get(), id.c_str(), nullptr, 0, &data) ||
        !::SetupDiRemoveDevice(set.get(), &data)) {
        report(id.c_str(), ::GetLastError());
        return Failed;
    }
    const std::wstring marker = L"#" + lower(id.substr(id.rfind(L'\\') + 1)) + L"#";
    if (!waitFor([&] { return presentInterfaces(marker) == 0; }, kStopTimeoutMs)) {
        std::fwprintf(stderr, L"hidsim-install: %ls is still present\n", name.c_str());
        return Failed;
    }
    return Done;
}

// Adds a device per file, each a root device of its own. A name already added stays as it is
// when its file says the same, and is replaced otherwise. Nothing is installed when a file is
// bad.
int addDevices(const std::vector<std::wstring>& paths) {
    const auto files = readDeviceFiles(paths);
    if (!files) {
        return BadArguments;
    }
    std::vector<std::wstring> kept;
    size_t others = 0; // added devices that stay
    for (const std::wstring& id : registeredDevices()) {
        if (!isAddedInstance(id)) {
            continue;
        }
        bool named = false;
        for (const hidsim::DeviceFile& file : *files) {
            if (lower(id) == lower(addedInstanceId(file.name))) {
                named = true;
                if (sameParameters(id, file)) {
                    kept.push_back(lower(id));
                } else if (removeRootDevice(id, file.name) != Done) {
                    return Failed;
                }
            }
        }
        others += named ? 0 : 1;
    }
    if (others + files->size() > KHS_MAX_ADDED_DEVICES) {
        std::fwprintf(stderr, L"hidsim-install: at most %u devices can be added; %u are\n",
                      KHS_MAX_ADDED_DEVICES, static_cast<unsigned>(others));
        return Failed;
    }
    UniqueDevInfo set(::SetupDiCreateDeviceInfoList(nullptr, nullptr));
    if (!set) {
        report(L"SetupDiCreateDeviceInfoList", ::GetLastError());
        return Failed;
    }
    for (const hidsim::DeviceFile& file : *files) {
        const std::wstring id = addedInstanceId(file.name);
        if (std::find(kept.begin(), kept.end(), lower(id)) != kept.end()) {
            continue;
        }
        SP_DEVINFO_DATA data;
        if (registerDevice(set.get(), id, data) != Registered::Created ||
            !writeParameters(set.get(), data, file)) {
            std::fwprintf(stderr, L"hidsim-install: %ls could not be registered\n",
                          file.name.c_str());
            return Failed;
        }
    }
    if (!copyDriver() || !updateDriver()) {
        return Failed;
    }
    if (!waitFor(ready, kReadyTimeoutMs)) {
        std::fwprintf(stderr, L"hidsim-install: the devices did not become ready\n");
        return Failed;
    }
    return Done;
}

bool stopService() {
    UniqueService manager(::OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT));
    if (!manager) {
        report(L"OpenSCManager", ::GetLastError());
        return false;
    }
    UniqueService service(
        ::OpenServiceW(manager.get(), KHS_SERVICE_NAME, SERVICE_STOP | SERVICE_QUERY_STATUS));
    if (!service) {
        return ::GetLastError() == ERROR_SERVICE_DOES_NOT_EXIST;
    }
    SERVICE_STATUS status = {};
    if (!::ControlService(service.get(), SERVICE_CONTROL_STOP, &status) &&
        ::GetLastError() != ERROR_SERVICE_NOT_ACTIVE) {
        report(L"stopping the service", ::GetLastError());
        return false;
    }
    return waitFor(
        [&] {
            return ::QueryServiceStatus(service.get(), &status) &&
                   status.dwCurrentState == SERVICE_STOPPED;
        },
        kStopTimeoutMs);
}

// One device unplugged, the others left running: a machine without it. For a built-in device
// "install" brings it back, for an added one "add" with its file.
int removeOneDevice(const std::wstring& name) {
    std::wstring id;
    for (const khs_device_desc& device : khs_devices) {
        if (name == std::wstring(device.name, device.name + std::strlen(device.name))) {
            id = instanceId(device);
        }
    }
    if (id.empty() && hidsim::isDeviceName(name)) {
        for (const std::wstring& registered : registeredDevices()) {
            if (lower(registered) == lower(addedInstanceId(name))) {
                id = registered;
            }
        }
    }
    if (id.empty()) {
        std::fwprintf(stderr, L"hidsim-install: no device named %ls\n", name.c_str());
        return BadArguments;
    }
    return removeRootDevice(id, name);
}

// Removing a root device makes Wine remove it from the running driver; a driver with no device
// left can be stopped and unloaded.
int removeDevices() {
    UniqueDevInfo set(::SetupDiCreateDeviceInfoList(nullptr, nullptr));
    if (!set) {
        report(L"SetupDiCreateDeviceInfoList", ::GetLastError());
        return Failed;
    }
    for (const std::wstring& id : registeredDevices()) {
        SP_DEVINFO_DATA data = {};
        data.cbSize = sizeof data;
        if (!::SetupDiOpenDeviceInfoW(set.get(), id.c_str(), nullptr, 0, &data) ||
            !::SetupDiRemoveDevice(set.get(), &data)) {
            report(id.c_str(), ::GetLastError());
            return Failed;
        }
    }
    if (!stopService()) {
        std::fwprintf(stderr, L"hidsim-install: the driver did not stop\n");
        return Failed;
    }
    return Done;
}

// Quick "no" when nothing is installed, or more than the built-in devices (a test that added
// devices and did not remove them); otherwise waits for a driver that is still starting.
int checkDevices() {
    if (registeredDevices().size() != KHS_DEVICE_COUNT) {
        return Failed;
    }
    return waitFor(ready, kReadyTimeoutMs) ? Done : Failed;
}

int printStatus() {
    std::wprintf(L"registered root devices: %u (%u built in)\n",
                 static_cast<unsigned>(registeredDevices().size()), KHS_DEVICE_COUNT);
    std::wprintf(L"present HID interfaces: %u\n", presentInterfaces());
    hidsim::Control control;
    khs_status state = {};
    DWORD error = control.open();
    if (error == ERROR_SUCCESS) {
        error = control.status(state);
    }
    if (error != ERROR_SUCCESS) {
        std::wprintf(L"control device: %ls\n", hidsim::errorText(error).c_str());
        return Failed;
    }
    for (unsigned i = 0; i < KHS_MAX_DEVICES; ++i) {
        const khs_device_status& device = state.devices[i];
        if (i < KHS_DEVICE_COUNT || device.present) {
            std::wprintf(L"%-12hs VID_%04X&PID_%04X, started %u, read pending %u, queued %u, "
                         L"injected %u, delivered %u\n",
                         device.name, device.vendor_id, device.product_id, device.started,
                         device.read_pending, device.queued, device.injected, device.delivered);
        }
    }
    return ready() ? Done : Failed;
}

int usage() {
    std::fwprintf(stderr,
                  L"usage: hidsim-install install | add FILE... | remove [DEVICE...] | check |\n"
                  L"       status\n"
                  L"  install  copy the driver, register the missing devices, start them\n"
                  L"  add      add a device per device file (see sim/hid/devices/), ready when\n"
                  L"           this returns 0; a bad file gives 2 and adds nothing\n"
                  L"  remove   remove the devices and stop the driver; with DEVICEs (launcher,\n"
                  L"           ffbc, ..., or added ones' names) only those, the others keep\n"
                  L"           running\n"
                  L"  check    exit 0 when the driver and the built-in devices, and only they,\n"
                  L"           are ready\n"
                  L"  status   print the devices' state\n");
    return BadArguments;
}

} // namespace

int wmain(int argc, wchar_t** argv) {
    const std::wstring action = argc >= 2 ? argv[1] : L"";
    if (action == L"add" && argc >= 3) {
        return addDevices(std::vector<std::wstring>(argv + 2, argv + argc));
    }
    if (action == L"remove" && argc >= 3) {
        for (int i = 2; i < argc; ++i) {
            if (const int code = removeOneDevice(argv[i]); code != Done) {
                return code;
            }
        }
        return Done;
    }
    if (argc > 2) {
        return usage();
    }
    if (action == L"install") {
        return installDevices();
    }
    if (action == L"remove") {
        return removeDevices();
    }
    if (action == L"check") {
        return checkDevices();
    }
    if (action == L"status") {
        return printStatus();
    }
    return usage();
}
