// The pipe's server end against a client of the test, in process, with short bounds in place
// of the program's 5000 ms, under a name of the test's own.
#include "X_Pipe.h"

#include "UniqueHandle.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <future>
#include <string>

namespace {

constexpr DWORD kShortBoundMs = 300;
constexpr UINT kUsOem = 437;
constexpr UINT kWesternEuropeanOem = 850;
// The client's own bound: a failing test ends instead of hanging on the client's side.
constexpr DWORD kClientBoundMs = 10000;

DWORD clientIo(HANDLE pipe, bool write, void* buffer, DWORD size) {
    UniqueHandle event(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
    OVERLAPPED overlapped = {};
    overlapped.hEvent = event.get();
    const BOOL started = write ? ::WriteFile(pipe, buffer, size, nullptr, &overlapped)
                               : ::ReadFile(pipe, buffer, size, nullptr, &overlapped);
    if (!started && ::GetLastError() != ERROR_IO_PENDING) {
        return 0;
    }
    if (::WaitForSingleObject(event.get(), kClientBoundMs) != WAIT_OBJECT_0) {
        ::CancelIoEx(pipe, &overlapped);
    }
    DWORD done = 0;
    ::GetOverlappedResult(pipe, &overlapped, &done, TRUE);
    return done;
}

class TilehopPipe : public ::testing::Test {
protected:
    TilehopPipe()
        : name_(L"\\\\.\\pipe\\tilehop-test-" + std::to_wstring(::GetCurrentProcessId())),
          server_(name_.c_str(), kShortBoundMs, kShortBoundMs) {}

    void SetUp() override { ASSERT_EQ(S_OK, server_.Create()); }

    void connectClient() {
        client_.reset(::CreateFileW(name_.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr));
        ASSERT_TRUE(client_.valid()) << ::GetLastError();
        ASSERT_EQ(S_OK, server_.WaitClientConnect(server_.handle()));
    }

    // The pipe has no buffer of its own: a write waits for the other end's read, so the
    // client's side runs beside the server's.
    std::future<DWORD> clientWrites(const std::string& bytes) {
        return std::async(std::launch::async, [this, bytes] {
            std::string data = bytes;
            return clientIo(client_.get(), true, data.data(), static_cast<DWORD>(data.size()));
        });
    }

    std::future<std::string> clientReads() {
        return std::async(std::launch::async, [this] {
            char buffer[64] = {};
            const DWORD read = clientIo(client_.get(), false, buffer, sizeof buffer);
            return std::string(buffer, read);
        });
    }

    std::wstring name_;
    X_Pipe_Server_Class server_;
    UniqueFileHandle client_;
};

} // namespace

TEST_F(TilehopPipe, NoClientEndsTheWait) {
    EXPECT_EQ(E_FAIL, server_.WaitClientConnect(server_.handle()));
    EXPECT_EQ(E_FAIL, server_.WaitClientConnect(INVALID_HANDLE_VALUE));
}

TEST_F(TilehopPipe, RequestInOneWriteWithItsZero) {
    connectClient();
    std::future<std::string> received = clientReads();
    ASSERT_EQ(S_OK, server_.WriteRequest(L"switch"));
    EXPECT_EQ(std::string("switch\0", 7), received.get());
}

// The request goes out in the OEM code page: u-umlaut is 0x81 in the United States' and the
// Western European one.
TEST_F(TilehopPipe, RequestInTheOemCodePage) {
    const UINT oem = ::GetOEMCP();
    if (oem != kUsOem && oem != kWesternEuropeanOem) {
        GTEST_SKIP() << "the expected bytes are written for OEM code pages 437 and 850, not "
                     << oem;
    }
    connectClient();
    std::future<std::string> received = clientReads();
    ASSERT_EQ(S_OK, server_.WriteRequest(L"C:\\M\u00fcller\\x.exe"));
    EXPECT_EQ(std::string("C:\\M\x81ller\\x.exe\0", 16), received.get());
}

// A client that takes nothing ends the write at the bound.
TEST_F(TilehopPipe, ClientThatDoesNotReadEndsTheWrite) {
    connectClient();
    EXPECT_EQ(E_FAIL, server_.WriteRequest(L"switch"));
}

TEST_F(TilehopPipe, ReplyReadOnce) {
    connectClient();
    std::future<DWORD> written = clientWrites(std::string("OK\0more", 7));
    UniqueHeapPtr<wchar_t> reply;
    ASSERT_EQ(S_OK, server_.ReadReply(reply));
    EXPECT_EQ(7u, written.get());
    ASSERT_TRUE(reply.valid());
    EXPECT_EQ(L"OK", std::wstring(reply.get()));
}

// A silent client ends the read at the bound; the cancelled read takes nothing away from the
// next one.
TEST_F(TilehopPipe, SilentClientThenAReply) {
    connectClient();
    UniqueHeapPtr<wchar_t> reply;
    const ULONGLONG start = ::GetTickCount64();
    EXPECT_EQ(E_FAIL, server_.ReadReply(reply));
    EXPECT_GE(::GetTickCount64() - start, kShortBoundMs - 50);
    // The reply string is handed over on failure too, empty.
    ASSERT_TRUE(reply.valid());
    EXPECT_EQ(L"", std::wstring(reply.get()));

    std::future<DWORD> written = clientWrites("OK");
    ASSERT_EQ(S_OK, server_.ReadReply(reply));
    EXPECT_EQ(L"OK", std::wstring(reply.get()));
    EXPECT_EQ(2u, written.get());
}

TEST_F(TilehopPipe, ClientGoneFailsWriteAndRead) {
    connectClient();
    client_.reset();
    UniqueHeapPtr<wchar_t> reply;
    EXPECT_EQ(E_FAIL, server_.ReadReply(reply));
    EXPECT_EQ(E_FAIL, server_.WriteRequest(L"switch"));
}
