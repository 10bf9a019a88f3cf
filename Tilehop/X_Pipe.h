// The server end of the pipe to the HID launcher service: Tilehop creates it, the service
// connects once the HID output report has reached it, takes the request and answers.
#pragma once

#include "HeapBlock.h"
#include "UniqueHandle.h"

#include <windows.h>

constexpr wchar_t kLauncherPipeName[] = L"\\\\.\\pipe\\KESTREL-Button-HID-Launcher-AppPath";
// How long the service may take to connect.
constexpr DWORD kConnectWaitMs = 5000;
// How long the service may take to take the request, and to answer. Without a bound a service
// that connects and falls silent would hold Tilehop, and the launcher waiting for it, forever.
constexpr DWORD kPipeIoWaitMs = 5000;
// What a client waiting for a busy pipe is told to wait by default.
constexpr DWORD kClientDefaultWaitMs = 1000;

class X_Pipe_Server_Class {
public:
    // The name and the bounds are fixed for the program; tests pass their own.
    explicit X_Pipe_Server_Class(const wchar_t* name = kLauncherPipeName,
                                 DWORD connectWaitMs = kConnectWaitMs,
                                 DWORD ioWaitMs = kPipeIoWaitMs) noexcept;
    X_Pipe_Server_Class(const X_Pipe_Server_Class&) = delete;
    X_Pipe_Server_Class& operator=(const X_Pipe_Server_Class&) = delete;

    // One duplex, overlapped, byte-stream instance.
    [[nodiscard]] HRESULT Create() noexcept;
    [[nodiscard]] HANDLE handle() const noexcept { return pipe_.get(); }

    // Waits at most the connect bound for the client; a client that connected before the
    // call counts at once.
    [[nodiscard]] HRESULT WaitClientConnect(HANDLE pipe) noexcept;
    // The request in the OEM code page and its terminating zero, in one write.
    [[nodiscard]] HRESULT WriteRequest(const wchar_t* request) noexcept;
    // One read of at most 1024 bytes, converted from the ANSI code page. `reply` receives a
    // string in every case where one could be made, also when the read failed (then empty).
    [[nodiscard]] HRESULT ReadReply(UniqueHeapPtr<wchar_t>& reply) noexcept;
    // Disconnects the client and closes the pipe.
    void Close() noexcept;

private:
    const wchar_t* name_;
    DWORD connectWaitMs_;
    DWORD ioWaitMs_;
    UniqueFileHandle pipe_;
};
