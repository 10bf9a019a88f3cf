// Tilehop's hand-over of one launch request to the HID launcher service: take the mutex that
// every hand-over shares, find the service's HID device and send it the output report, then
// serve the pipe the report makes the service connect to.
#pragma once

#include "HeapBlock.h"

#include <windows.h>

constexpr wchar_t kHandOverMutexName[] = L"PADMAIN_METRO_TO_DESKTOP_GLOBAL_MUTEX";
constexpr DWORD kMutexWaitMs = 5000;
constexpr USHORT kLauncherVendorId = 0x5664;
constexpr USHORT kLauncherProductId = 0x6B2E;
constexpr BYTE kLauncherReportId = 0x04;
constexpr BYTE kLauncherReportLaunch = 0x01;

// Exit codes: the service took the request, or the starter launches in the ordinary way.
constexpr int kExitHandedOver = 1;
constexpr int kExitNotHandedOver = 0;

// The whole program: the request from the command-line text, the hand-over, the exit code.
[[nodiscard]] int runTilehop(const wchar_t* commandLine) noexcept;

// 1 when the service accepted the request, else 0. Frees the request and gives up the mutex
// in every case.
[[nodiscard]] int TrytoHIDLaunch(UniqueHeapPtr<wchar_t> request) noexcept;
[[nodiscard]] HRESULT TryCreateMutex() noexcept;
// Runs CallHIDLauncher on a worker thread and returns its result.
[[nodiscard]] HRESULT LaunchAppFromMetroToDesktop(const wchar_t* request) noexcept;
// Device, pipe, report, connection, request, reply.
[[nodiscard]] HRESULT CallHIDLauncher(const wchar_t* request) noexcept;
// Remembers the path of the first present HID interface with the service's ids.
[[nodiscard]] HRESULT FindHidDevice() noexcept;
// Sends the output report to the remembered device.
[[nodiscard]] HRESULT CallHIDDriver() noexcept;
