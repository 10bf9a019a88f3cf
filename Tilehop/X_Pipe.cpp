#include "X_Pipe.h"

#include "DebugLog.h"
#include "PipeSecurity.h"
#include "Request.h"
#include "ResultCode.h"

namespace {

enum class IoOutcome { Done, Failed, TimedOut };

// Waits at most `timeoutMs` for an overlapped operation on `file`. One that is still running
// then is cancelled, and its end awaited: the record and the buffer it writes to must
// outlive it.
IoOutcome awaitIo(HANDLE file, OVERLAPPED& overlapped, DWORD timeoutMs,
                  DWORD& transferred) noexcept {
    transferred = 0;
    if (::WaitForSingleObject(overlapped.hEvent, timeoutMs) != WAIT_OBJECT_0) {
        ::CancelIoEx(file, &overlapped);
        // Completed after all, just before the cancel: the work was done.
        return ::GetOverlappedResult(file, &overlapped, &transferred, TRUE) ? IoOutcome::Done
                                                                            : IoOutcome::TimedOut;
    }
    return ::GetOverlappedResult(file, &overlapped, &transferred, FALSE) ? IoOutcome::Done
                                                                         : IoOutcome::Failed;
}

// `started` and `error` tell how the ReadFile/WriteFile call returned; a call that failed
// outright left nothing to await.
IoOutcome finishIo(HANDLE file, BOOL started, DWORD error, OVERLAPPED& overlapped, DWORD timeoutMs,
                   DWORD& transferred) noexcept {
    if (!started && error != ERROR_IO_PENDING) {
        transferred = 0;
        return IoOutcome::Failed;
    }
    return awaitIo(file, overlapped, timeoutMs, transferred);
}

} // namespace

X_Pipe_Server_Class::X_Pipe_Server_Class(const wchar_t* name, DWORD connectWaitMs,
                                         DWORD ioWaitMs) noexcept
    : name_(name), connectWaitMs_(connectWaitMs), ioWaitMs_(ioWaitMs) {}

HRESULT X_Pipe_Server_Class::Create() noexcept {
    constexpr DWORD kOneInstance = 1;
    constexpr DWORD kDefaultBufferSize = 0;
    PipeSecurity security;
    if (!security.build()) {
        LOG_ERR(L"The pipe's access list could not be made.");
        return E_FAIL;
    }
    SECURITY_ATTRIBUTES attributes = {sizeof attributes, security.descriptor(), FALSE};
    pipe_.reset(::CreateNamedPipeW(
        name_, PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED | FILE_FLAG_FIRST_PIPE_INSTANCE,
        PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS, kOneInstance,
        kDefaultBufferSize, kDefaultBufferSize, kClientDefaultWaitMs, &attributes));
    if (!pipe_.valid()) {
        return E_FAIL;
    }
    // The first-instance flag refuses a name already taken, but not everywhere: Wine lets this
    // instance join a pipe made earlier for more instances. Such a pipe has its maker's count,
    // and its maker's instance besides this one; a pipe of this program's own has one of one,
    // and no room for another.
    DWORD maxInstances = 0;
    DWORD instances = 0;
    if (!::GetNamedPipeInfo(pipe_.get(), nullptr, nullptr, nullptr, &maxInstances) ||
        !::GetNamedPipeHandleStateW(pipe_.get(), nullptr, &instances, nullptr, nullptr, nullptr,
                                    0) ||
        maxInstances != kOneInstance || instances != kOneInstance) {
        LOG_ERR(L"The pipe existed before; its maker is not trusted with the request.");
        pipe_.reset();
        return E_FAIL;
    }
    return S_OK;
}

HRESULT X_Pipe_Server_Class::WaitClientConnect(HANDLE pipe) noexcept {
    LOG_SCOPE(L"X_Pipe_Server_Class::WaitClientConnect");
    if (pipe == INVALID_HANDLE_VALUE || pipe == nullptr) {
        LOG_TRC(L"Pipe is invalid.");
        return E_FAIL;
    }
    LOG_TRC(L"Pipe is valid.");
    UniqueHandle event(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
    if (!event) {
        return E_FAIL;
    }
    LOG_TRC(L"Create Event successfully.");
    OVERLAPPED overlapped = {};
    overlapped.hEvent = event.get();
    const BOOL connectedNow = ::ConnectNamedPipe(pipe, &overlapped);
    const DWORD error = connectedNow ? ERROR_PIPE_CONNECTED : ::GetLastError();
    LOG_INF(L"WaitForSingleObject %d miliseconds.", static_cast<int>(connectWaitMs_));
    IoOutcome outcome = IoOutcome::Failed;
    if (error == ERROR_PIPE_CONNECTED) {
        outcome = IoOutcome::Done; // the client came first
    } else if (error == ERROR_IO_PENDING) {
        DWORD unused = 0;
        outcome = awaitIo(pipe, overlapped, connectWaitMs_, unused);
    }
    // Any other error (a client that came and went already) ends the wait at once.
    if (outcome == IoOutcome::Done) {
        LOG_INF(L"Connected");
        return S_OK;
    }
    if (outcome == IoOutcome::TimedOut) {
        LOG_INF(L"Time out!!!");
    }
    return E_FAIL;
}

HRESULT X_Pipe_Server_Class::WriteRequest(const wchar_t* request) noexcept {
    UniqueHeapPtr<char> bytes;
    DWORD count = 0;
    const HRESULT encoded = encodeRequest(request, CP_OEMCP, bytes, count);
    if (failed(encoded)) {
        if (encoded == E_FAIL) {
            LOG_ERR(L"The request has characters the OEM code page cannot carry.");
        }
        return E_FAIL;
    }
    UniqueHandle event(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
    if (!event) {
        return E_FAIL;
    }
    OVERLAPPED overlapped = {};
    overlapped.hEvent = event.get();
    const BOOL started = ::WriteFile(pipe_.get(), bytes.get(), count, nullptr, &overlapped);
    DWORD written = 0;
    const IoOutcome outcome =
        finishIo(pipe_.get(), started, started ? ERROR_SUCCESS : ::GetLastError(), overlapped,
                 ioWaitMs_, written);
    if (outcome == IoOutcome::TimedOut) {
        LOG_INF(L"The service took no request within %d milliseconds.",
                static_cast<int>(ioWaitMs_));
    }
    return outcome == IoOutcome::Done && written == count ? S_OK : E_FAIL;
}

HRESULT X_Pipe_Server_Class::ReadReply(UniqueHeapPtr<wchar_t>& reply) noexcept {
    reply.reset();
    char buffer[kReplyMaxBytes + 1] = {};
    UniqueHandle event(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
    IoOutcome outcome = IoOutcome::Failed;
    DWORD read = 0;
    if (event) {
        OVERLAPPED overlapped = {};
        overlapped.hEvent = event.get();
        const BOOL started = ::ReadFile(pipe_.get(), buffer, kReplyMaxBytes, nullptr, &overlapped);
        outcome = finishIo(pipe_.get(), started, started ? ERROR_SUCCESS : ::GetLastError(),
                           overlapped, ioWaitMs_, read);
    }
    if (outcome == IoOutcome::TimedOut) {
        LOG_INF(L"The service gave no reply within %d milliseconds.", static_cast<int>(ioWaitMs_));
    }
    if (outcome != IoOutcome::Done) {
        read = 0;
    }
    const HRESULT converted = decodeReply(buffer, read, CP_ACP, reply);
    return outcome == IoOutcome::Done ? converted : E_FAIL;
}

void X_Pipe_Server_Class::Close() noexcept {
    if (pipe_.valid()) {
        ::DisconnectNamedPipe(pipe_.get());
        pipe_.reset();
    }
}
