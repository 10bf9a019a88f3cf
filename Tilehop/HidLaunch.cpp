#include "HidLaunch.h"

#include "DebugLog.h"
#include "Request.h"
#include "ResultCode.h"
#include "SystemLibrary.h"
#include "UniqueDevInfo.h"
#include "UniqueHandle.h"
#include "X_Pipe.h"

#include <setupapi.h>
// MinGW-w64's HID headers declare the functions without C linkage.
extern "C" {
#include <hidsdi.h>
}

#include <cstdint>
#include <cwchar>
#include <utility>

namespace {

// What the hand-over keeps for the whole process: the mutex handle (none while no mutex is
// held) and the interface of the service's device (none until it was found).
struct HandOverState {
    UniqueHandle mutex;
    UniqueHeapPtr<SP_DEVICE_INTERFACE_DETAIL_DATA_W> device;
};

HandOverState& state() noexcept {
    static HandOverState instance;
    return instance;
}

// hid.dll is not among the system's known libraries: its functions are bound on first use,
// from the system folder only (SystemLibrary.h), never imported at Tilehop's start. Each
// answers its failure when it cannot be bound.
constexpr wchar_t kHidLibrary[] = L"hid.dll";

bool getHidGuid(GUID& guid) noexcept {
    static const auto bound =
        boundSystemFunction<decltype(&::HidD_GetHidGuid)>(kHidLibrary, "HidD_GetHidGuid");
    if (!bound) {
        return false;
    }
    bound(&guid);
    return true;
}

bool getAttributes(HANDLE device, HIDD_ATTRIBUTES& attributes) noexcept {
    static const auto bound =
        boundSystemFunction<decltype(&::HidD_GetAttributes)>(kHidLibrary, "HidD_GetAttributes");
    return bound && bound(device, &attributes);
}

bool setOutputReport(HANDLE device, BYTE* report, ULONG length) noexcept {
    static const auto bound =
        boundSystemFunction<decltype(&::HidD_SetOutputReport)>(kHidLibrary, "HidD_SetOutputReport");
    return bound && bound(device, report, length);
}

unsigned logged(const void* address) noexcept {
    return static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(address));
}

// Devices are opened without access rights: enough for the attributes and the output report.
UniqueFileHandle openHidDevice(const wchar_t* path) noexcept {
    return UniqueFileHandle(::CreateFileW(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                          OPEN_EXISTING, 0, nullptr));
}

bool isLauncherDevice(const wchar_t* path) noexcept {
    UniqueFileHandle device = openHidDevice(path);
    HIDD_ATTRIBUTES attributes = {};
    attributes.Size = sizeof attributes;
    return device && getAttributes(device.get(), attributes) &&
           attributes.VendorID == kLauncherVendorId && attributes.ProductID == kLauncherProductId;
}

// True when a mutex handle was held. Without ownership (the wait for it failed) the release
// does nothing.
bool releaseHandOverMutex() noexcept {
    HandOverState& held = state();
    if (!held.mutex) {
        return false;
    }
    ::ReleaseMutex(held.mutex.get());
    held.mutex.reset();
    return true;
}

DWORD WINAPI handOverThread(void* request) {
    return static_cast<DWORD>(CallHIDLauncher(static_cast<const wchar_t*>(request)));
}

// The main sequence lives here so that tests link it, but its lines belong to the entry point.
constexpr char kEntryPoint[] = "wWinMain";
#define ENTRY_SITE(level) LOG_SITE_AS(level, kEntryPoint)

} // namespace

int runTilehop(const wchar_t* commandLine) noexcept {
    UniqueHeapPtr<wchar_t> request = allocZeroed<wchar_t>(kRequestChars * sizeof(wchar_t));
    if (!request) {
        ::writeLog(ENTRY_SITE(LOG_LEVEL_ERR), L"HeapAlloc for AppPath failed.");
        return kExitNotHandedOver;
    }
    ::writeLog(ENTRY_SITE(LOG_LEVEL_TRC), L"Alloc heap memory.");
    if (!fillRequest(commandLine, request.get(), kRequestChars)) {
        ::writeLog(ENTRY_SITE(LOG_LEVEL_ERR),
                   L"A request of %d characters does not fit in %d; refused.",
                   static_cast<int>(std::wcslen(commandLine)), static_cast<int>(kRequestChars - 1));
        return kExitNotHandedOver;
    }
    // A request the service would receive with another file's name in it is refused before
    // anybody is held up or woken: no mutex, no report for a pipe that would stay empty.
    UniqueHeapPtr<char> encoded;
    DWORD encodedBytes = 0;
    const HRESULT encodable = encodeRequest(request.get(), CP_OEMCP, encoded, encodedBytes);
    if (failed(encodable)) {
        ::writeLog(ENTRY_SITE(LOG_LEVEL_ERR),
                   encodable == E_FAIL
                       ? L"The request has characters the OEM code page cannot carry."
                       : L"HeapAlloc for the request's OEM form failed.");
        return kExitNotHandedOver;
    }
    encoded.reset();
    if (TrytoHIDLaunch(std::move(request)) == 1) {
        ::writeLog(ENTRY_SITE(LOG_LEVEL_INF), L"Launched app by HID drvier, Exit!!");
        return kExitHandedOver;
    }
    ::writeLog(ENTRY_SITE(LOG_LEVEL_INF), L"*** Start to launch app by common style. ***");
    return kExitNotHandedOver;
}

int TrytoHIDLaunch(UniqueHeapPtr<wchar_t> request) noexcept {
    LOG_SCOPE(L"TrytoHIDLaunch");
    if (!request) {
        return 0;
    }
    bool handedOver = false;
    if (failed(TryCreateMutex())) {
        LOG_ERR(L"Create Mutex failed.");
    } else {
        LOG_INF(L"Create Mutex succeed.");
        LOG_TRC(L"Create a thread to to launcher desktop app!!");
        LOG_INF(L"try to begin HID calling.");
        handedOver = !failed(LaunchAppFromMetroToDesktop(request.get()));
    }
    if (handedOver) {
        LOG_TRC(L"LaunchAppFromMetroToDesktop succeed.");
        (void)freeBlock(request);
        LOG_TRC(L"After call HID : Free heap memory.");
        if (releaseHandOverMutex()) {
            LOG_TRC(L"After call HID : Release global mutex handle.");
        }
        return 1;
    }
    if (!freeBlock(request)) {
        LOG_ERR(L"HeapFree FAILED.");
    }
    if (releaseHandOverMutex()) {
        LOG_TRC(L"Release global mutex handle.");
    }
    return 0;
}

HRESULT TryCreateMutex() noexcept {
    LOG_SCOPE(L"TryCreateMutex");
    HandOverState& held = state();
    // Asked for owned: a Tilehop that makes the mutex holds the others up for its whole
    // exchange, as one that waited for it does.
    const HANDLE created = ::CreateMutexW(nullptr, TRUE, kHandOverMutexName);
    const DWORD error = ::GetLastError();
    held.mutex.reset(created);
    LOG_INF(L"CreateMutex Last Error code : %d", static_cast<int>(error));
    if (!held.mutex) {
        // The name belongs to another kind of object, or access was refused: no hand-over can
        // be ordered against the others.
        LOG_ERROR_CODE(E_FAIL);
        return E_FAIL;
    }
    if (error != ERROR_ALREADY_EXISTS) {
        return S_OK; // made, and owned from here until TrytoHIDLaunch releases it
    }
    LOG_INF(L"Mutex PADMAIN_MUTEX_NAME is exsited.Wait %d milliseconds.",
            static_cast<int>(kMutexWaitMs));
    switch (::WaitForSingleObject(held.mutex.get(), kMutexWaitMs)) {
    case WAIT_OBJECT_0:
        LOG_INF(L"Receive the mutex signal before time out.");
        break;
    case WAIT_ABANDONED:
        // Its owner ended without giving it back (a Tilehop its launcher cut short): the
        // mutex is ours all the same, and the hand-over it guarded is over.
        LOG_INF(L"The mutex was abandoned by its owner; taken over.");
        break;
    default:
        // The handle stays, so that an ownership that came too late is given back.
        LOG_INF(L"Wait Mutex time out, Enter the common button launch dlg.");
        return E_FAIL;
    }
    UniqueHandle own(::CreateMutexW(nullptr, FALSE, kHandOverMutexName));
    if (!own) {
        LOG_ERROR_CODE(E_POINTER);
        return E_POINTER;
    }
    // Ownership belongs to this thread, not to a handle: the first handle may go.
    held.mutex = std::move(own);
    LOG_INF(L"Create self mutex successfully.");
    return S_OK;
}

HRESULT LaunchAppFromMetroToDesktop(const wchar_t* request) noexcept {
    LOG_SCOPE(L"LaunchAppFromMetroToDesktop");
    if (!request) {
        LOG_ERROR_CODE(E_POINTER);
        return E_POINTER;
    }
    UniqueHandle worker(
        ::CreateThread(nullptr, 0, handOverThread, const_cast<wchar_t*>(request), 0, nullptr));
    if (!worker) {
        LOG_ERROR_CODE(E_POINTER);
        return E_POINTER;
    }
    LOG_TRC(L"CreateThread SUCCEED with handle[0x%x]", logged(worker.get()));
    // Every wait of the worker is bounded, so this one need not be.
    ::WaitForSingleObject(worker.get(), INFINITE);
    DWORD exitCode = static_cast<DWORD>(E_FAIL);
    if (!::GetExitCodeThread(worker.get(), &exitCode)) {
        exitCode = static_cast<DWORD>(E_FAIL);
    }
    LOG_TRC(L"Thread is terminate and signal.");
    worker.reset();
    LOG_INF(L"Thread exit code : %d", static_cast<int>(exitCode));
    return static_cast<HRESULT>(exitCode);
}

HRESULT CallHIDLauncher(const wchar_t* request) noexcept {
    LOG_SCOPE(L"CallHIDLauncher");
    HRESULT result = FindHidDevice();
    if (failed(result)) {
        LOG_ERROR_CODE(result);
        return result;
    }
    LOG_TRC(L"Find HID Device Successful");
    X_Pipe_Server_Class pipe;
    if (failed(pipe.Create())) {
        LOG_ERROR_CODE(E_FAIL);
        return E_FAIL;
    }
    LOG_TRC(L"Create pipe succeed.");
    UniqueHeapPtr<wchar_t> reply;
    result = CallHIDDriver();
    if (!failed(result)) {
        LOG_TRC(L"CallHIDDriver Successful");
        result = pipe.WaitClientConnect(pipe.handle());
    }
    if (!failed(result)) {
        LOG_TRC(L"Client connected successfully.");
        result = pipe.WriteRequest(request);
    }
    if (!failed(result)) {
        LOG_TRC(L"Write pipe successfully");
        result = pipe.ReadReply(reply);
    }
    if (!failed(result)) {
        LOG_TRC(L"Read data from pipe.");
        result = isAcceptedReply(reply.get()) ? S_OK : E_FAIL;
        if (!failed(result)) {
            LOG_TRC(L"Reply is OK");
        }
    }
    if (failed(result)) {
        LOG_ERROR_CODE(result);
    }
    pipe.Close();
    if (reply) {
        LOG_TRC(L"Free heap memory 0x%x", logged(reply.get()));
        reply.reset();
    }
    return result;
}

HRESULT FindHidDevice() noexcept {
    LOG_SCOPE(L"FindHidDevice");
    GUID hidGuid = {};
    if (!getHidGuid(hidGuid)) {
        return E_FAIL;
    }
    UniqueDevInfo present(
        ::SetupDiGetClassDevsW(&hidGuid, nullptr, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE));
    if (!present) {
        return E_FAIL;
    }
    SP_DEVICE_INTERFACE_DATA iface = {};
    iface.cbSize = sizeof iface;
    for (DWORD index = 0;
         ::SetupDiEnumDeviceInterfaces(present.get(), nullptr, &hidGuid, index, &iface); ++index) {
        DWORD size = 0;
        ::SetupDiGetDeviceInterfaceDetailW(present.get(), &iface, nullptr, 0, &size, nullptr);
        // A size that cannot even hold the record's header is a failed read, not a block to
        // write the header into.
        if (size < sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W)) {
            LOG_ERROR_CODE(E_FAIL);
            return E_FAIL;
        }
        UniqueHeapPtr<SP_DEVICE_INTERFACE_DETAIL_DATA_W> detail =
            allocZeroed<SP_DEVICE_INTERFACE_DETAIL_DATA_W>(size);
        if (!detail) {
            LOG_ERROR_CODE(E_POINTER);
            return E_POINTER;
        }
        detail.get()->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W);
        if (!::SetupDiGetDeviceInterfaceDetailW(present.get(), &iface, detail.get(), size, nullptr,
                                                nullptr)) {
            LOG_ERROR_CODE(E_FAIL);
            return E_FAIL;
        }
        if (isLauncherDevice(detail.get()->DevicePath)) {
            state().device = std::move(detail);
            return S_OK;
        }
    }
    return E_FAIL;
}

HRESULT CallHIDDriver() noexcept {
    LOG_SCOPE(L"CallHIDDriver");
    const HandOverState& held = state();
    if (!held.device) {
        LOG_ERROR_CODE(E_POINTER);
        return E_POINTER;
    }
    UniqueFileHandle device = openHidDevice(held.device.get()->DevicePath);
    if (!device) {
        LOG_ERROR_CODE(E_POINTER);
        return E_POINTER;
    }
    LOG_INF(L"CreateFile End");
    BYTE report[] = {kLauncherReportId, kLauncherReportLaunch};
    const bool sent = setOutputReport(device.get(), report, sizeof report);
    LOG_INF(L"HidD_SetOutputReport");
    if (!sent) {
        LOG_ERROR_CODE(E_FAIL);
        return E_FAIL;
    }
    return S_OK;
}
