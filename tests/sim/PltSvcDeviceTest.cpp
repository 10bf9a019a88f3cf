// The platform driver stand-in as a 32-bit client sees it through \\.\PLTSVC, scripted and read
// back through its own controls. The driver's state is global: these tests hold the "pltsvc"
// lock, and every test starts and ends with a reset.
#include "PltSvcSim.h"
#include "SimDeviceTest.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

using pltsim::Answer;
using pltsim::Block;
using pltsim::Controller;

namespace {

// Tests script answers keyed by function and item through the controller, send six-word request
// blocks through the public name with exchange, and read back with log() what the driver recorded
// of each open and request. exchange fills the output block with a marker word before each call,
// so checks can tell which words the driver wrote. openPublic takes the access and share mode that
// the recorded opens are later compared with.
constexpr LONG kStatusUnsuccessful = static_cast<LONG>(0xC0000001);
// All three share flags, the widest share mode a handle can ask for.
constexpr std::uint32_t kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// One exchange of a client on \\.\PLTSVC: the call's error, the bytes it returned, the block.
struct Exchange {
    // Remains ERROR_SUCCESS when DeviceIoControl succeeds. Otherwise it holds GetLastError.
    DWORD error = ERROR_SUCCESS;
    DWORD returned = 0;
    // Every word the driver did not write keeps the filler value.
    Block answer{};
};

// The output block starts as `filler` in every word, so that words the driver did not return
// show.
Exchange exchange(HANDLE device, const Block& request, std::uint32_t filler = 0xEEEEEEEE,
                  DWORD code = PLTSVC_IOCTL, DWORD inputSize = PLTSVC_BLOCK_SIZE) {
    // code and inputSize let a test send an unknown control or a short input. The output buffer is
    // always the full PLTSVC_BLOCK_SIZE.
    Exchange result;
    result.answer.fill(filler);
    // const_cast only because DeviceIoControl takes a non-const input pointer.
    if (!::DeviceIoControl(device, code, const_cast<std::uint32_t*>(request.data()), inputSize,
                           result.answer.data(), PLTSVC_BLOCK_SIZE, &result.returned, nullptr)) {
        result.error = ::GetLastError();
    }
    return result;
}

UniqueFileHandle openPublic(DWORD access, DWORD share) {
    return UniqueFileHandle(::CreateFileW(PLTSIM_PUBLIC_PATH, access, share, nullptr, OPEN_EXISTING,
                                          FILE_ATTRIBUTE_NORMAL, nullptr));
}

class PltSvcDevice : public SimDeviceTest<Controller> {
protected:
    // Like a state read: a failed read is logged as an expectation failure and the test goes on
    // with whatever result holds.
    pltsim::Log log() const {
        pltsim::Log result;
        EXPECT_EQ(ERROR_SUCCESS, device_.readLog(result));
        return result;
    }
};

using PltSvcAnswers = PltSvcDevice;
using PltSvcRecording = PltSvcDevice;
using PltSvcPresence = PltSvcDevice;

} // namespace

TEST_F(PltSvcAnswers, EachFunctionAndItemAnswersAsScripted) {
    // Six scripts are stored, and the third replaces the second because it names the same function
    // and item. In the cases, a matched script puts its third field in word 0 and its fourth in
    // word 2, and the other words echo the request. An unscripted item answers 0 in both words. A
    // script carrying an NTSTATUS makes the call fail with ERROR_GEN_FAILURE. A last field of 8 or
    // 0 limits the bytes returned.
    ASSERT_EQ(ERROR_SUCCESS, device_.setAnswer({0xF300, 0x14E, 0x1234, 7}));
    ASSERT_EQ(ERROR_SUCCESS, device_.setAnswer({0xF100, 0, 0x8100, 0}));
    ASSERT_EQ(ERROR_SUCCESS, device_.setAnswer({0xF100, 0, 0x8000, 9})); // replaces the last
    ASSERT_EQ(ERROR_SUCCESS, device_.setAnswer({0xF400, 0x14E, 0, 0, kStatusUnsuccessful}));
    ASSERT_EQ(ERROR_SUCCESS, device_.setAnswer({0xFE00, 0x61, 0x00010000, 5, 0, 8}));
    ASSERT_EQ(ERROR_SUCCESS, device_.setAnswer({0xF200, 0, 0x8000, 0, 0, 0}));

    struct Case {
        const char* what;
        Block request;
        DWORD error;
        DWORD returned;
        Block answer; // with the filler 0xEEEEEEEE where nothing was returned
    };
    // The same filler exchange uses by default, so the expected blocks can show the words left
    // untouched.
    constexpr std::uint32_t e = 0xEEEEEEEE;
    const Case cases[] = {
        {"scripted: status and value over words 0 and 2, the rest as sent",
         {0xF300, 0x14E, 0, 3, 4, 5},
         ERROR_SUCCESS,
         24,
         {0x1234, 0x14E, 7, 3, 4, 5}},
        {"the same function, another item: not scripted, status 0 and value 0",
         {0xF300, 0x14F, 9, 0, 0, 0},
         ERROR_SUCCESS,
         24,
         {0, 0x14F, 0, 0, 0, 0}},
        {"a later script of the same request replaced the earlier",
         {0xF100, 0, 0, 0, 0, 0},
         ERROR_SUCCESS,
         24,
         {0x8000, 0, 9, 0, 0, 0}},
        {"a failing call", {0xF400, 0x14E, 1, 0, 0, 0}, ERROR_GEN_FAILURE, 0, {e, e, e, e, e, e}},
        {"8 bytes returned",
         {0xFE00, 0x61, 0, 0, 0, 0},
         ERROR_SUCCESS,
         8,
         {0x00010000, 0x61, e, e, e, e}},
        {"nothing returned", {0xF200, 0, 0, 0, 0, 0}, ERROR_SUCCESS, 0, {e, e, e, e, e, e}},
    };
    const UniqueFileHandle client =
        openPublic(GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE);
    ASSERT_TRUE(client.valid()) << ::GetLastError();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Exchange result = exchange(client.get(), c.request);
        EXPECT_EQ(c.error, result.error);
        // returned and answer are compared only for successful calls. A failed call is checked by
        // its error alone.
        if (c.error == ERROR_SUCCESS) {
            EXPECT_EQ(c.returned, result.returned);
            EXPECT_EQ(c.answer, result.answer);
        }
    }
}

TEST_F(PltSvcAnswers, ScriptsTheDeviceCannotHoldAreRefused) {
    // A script asking for more bytes than PLTSVC_BLOCK_SIZE is refused with
    // ERROR_INVALID_PARAMETER.
    EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_PARAMETER),
              device_.setAnswer({0xF300, 0x14E, 0, 0, 0, PLTSVC_BLOCK_SIZE + 1}));
    // PLTSIM_MAX_ANSWERS scripts for distinct items fill the table, and a script for one more item
    // is refused with ERROR_NO_SYSTEM_RESOURCES.
    for (std::uint32_t item = 0; item < PLTSIM_MAX_ANSWERS; ++item) {
        ASSERT_EQ(ERROR_SUCCESS, device_.setAnswer({0xF300, item, item, item}));
    }
    EXPECT_EQ(static_cast<DWORD>(ERROR_NO_SYSTEM_RESOURCES),
              device_.setAnswer({0xF300, PLTSIM_MAX_ANSWERS, 0, 0}));
    // A full table still replaces what it holds.
    EXPECT_EQ(ERROR_SUCCESS, device_.setAnswer({0xF300, 3, 0x33, 0}));

    // After reset, item 3 answers status 0 and value 0 as an unscripted item would, so reset
    // cleared the table.
    ASSERT_EQ(ERROR_SUCCESS, device_.reset());
    const UniqueFileHandle client = openPublic(GENERIC_READ, 0);
    ASSERT_TRUE(client.valid()) << ::GetLastError();
    const Exchange result = exchange(client.get(), {0xF300, 3, 0, 0, 0, 0});
    EXPECT_EQ(ERROR_SUCCESS, result.error);
    EXPECT_EQ((Block{0, 3, 0, 0, 0, 0}), result.answer) << "the reset forgot the script";
}

// Three handles are opened with different access and share modes, and requests are sent through
// them in an order unlike the opening order. The log must list the three opens in opening order
// with their share modes. It must list the four requests in sending order, each with the share
// mode of the handle it came through.
TEST_F(PltSvcRecording, EveryRequestIsRecordedWithTheOpenModeOfItsHandle) {
    struct Opener {
        DWORD access;
        DWORD share;
    };
    const Opener openers[] = {
        {GENERIC_READ, 0},
        {GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE},
        {GENERIC_WRITE, kShareAll},
    };
    // Opened in index order, because recorded.opens is compared with openers by position.
    UniqueFileHandle handles[3];
    for (int i = 0; i < 3; ++i) {
        handles[i] = openPublic(openers[i].access, openers[i].share);
        ASSERT_TRUE(handles[i].valid()) << "opener " << i << ": " << ::GetLastError();
    }
    // The device does not refuse a second open beside one without sharing: as on Windows, a
    // device's share mode is its driver's business, and this driver only records it.
    EXPECT_EQ(ERROR_SUCCESS, exchange(handles[2].get(), {0xF100, 0, 0, 0, 0, 0}).error);
    EXPECT_EQ(ERROR_SUCCESS, exchange(handles[0].get(), {0xF300, 0x14E, 0, 0, 0, 0}).error);
    // A buffered code outside the driver's own. It is refused with ERROR_INVALID_FUNCTION but
    // still recorded.
    const DWORD unknownCode =
        CTL_CODE(FILE_DEVICE_UNKNOWN, 0xA21, METHOD_BUFFERED, FILE_ANY_ACCESS);
    EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_FUNCTION),
              exchange(handles[1].get(), {1, 2, 3, 4, 5, 6}, 0, unknownCode).error);
    // Sends only 8 of the block's bytes. The driver refuses it with ERROR_INVALID_PARAMETER, yet
    // records it with inLength 8.
    EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_PARAMETER),
              exchange(handles[1].get(), {0xFE00, 0x61, 7, 7, 7, 7}, 0, PLTSVC_IOCTL, 8).error);

    const pltsim::Log recorded = log();
    ASSERT_EQ(3u, recorded.openCount);
    ASSERT_EQ(3u, recorded.opens.size());
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(testing::Message() << "opener " << i);
        EXPECT_EQ(openers[i].share, recorded.opens[i].shareAccess);
        // Wine's ntoskrnl hands IRP_MJ_CREATE no security context, so the driver cannot see the
        // desired access there; the tools' own tests read it from Wine's trace of CreateFileW.
        EXPECT_FALSE(recorded.opens[i].accessShown);
    }

    struct Expected {
        int opener;
        DWORD code;
        std::uint32_t inLength;
        Block words;
    };
    // For the short request only the 8 bytes sent appear in the recorded words, and the remaining
    // four words read 0, not 7.
    const Expected expected[] = {
        {2, PLTSVC_IOCTL, 24, {0xF100, 0, 0, 0, 0, 0}},
        {0, PLTSVC_IOCTL, 24, {0xF300, 0x14E, 0, 0, 0, 0}},
        {1, unknownCode, 24, {1, 2, 3, 4, 5, 6}},
        {1, PLTSVC_IOCTL, 8, {0xFE00, 0x61, 0, 0, 0, 0}},
    };
    // Only requests on the public handle count. The log reads made by log() through the controller
    // are not among the four.
    ASSERT_EQ(4u, recorded.requestCount) << "the log's own controls are not recorded";
    ASSERT_EQ(4u, recorded.requests.size());
    for (size_t i = 0; i < recorded.requests.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "request " << i);
        const pltsim::Request& request = recorded.requests[i];
        const Expected& want = expected[i];
        // Every handle here was opened after the fixture's reset, so each request carries an open
        // mode.
        ASSERT_TRUE(request.openMode.has_value());
        EXPECT_EQ(openers[want.opener].share, request.openMode->shareAccess);
        EXPECT_EQ(want.code, request.code);
        EXPECT_EQ(want.inLength, request.inLength);
        EXPECT_EQ(static_cast<std::uint32_t>(PLTSVC_BLOCK_SIZE), request.outLength);
        EXPECT_EQ(want.words, request.words);
    }
}

// A handle opened before reset keeps working after it, but reset empties the log. An open made
// after reset is counted. A request through the older handle is recorded without an open mode, so
// the driver does not match that handle to the new open's record.
TEST_F(PltSvcRecording, AResetEmptiesTheLogAndHandlesFromBeforeItAreNotTakenForNewOnes) {
    const UniqueFileHandle before = openPublic(GENERIC_READ, FILE_SHARE_READ);
    ASSERT_TRUE(before.valid());
    ASSERT_EQ(ERROR_SUCCESS, exchange(before.get(), {0xF100, 0, 0, 0, 0, 0}).error);
    ASSERT_EQ(1u, log().requestCount);

    ASSERT_EQ(ERROR_SUCCESS, device_.reset());
    pltsim::Log recorded = log();
    EXPECT_EQ(0u, recorded.openCount);
    EXPECT_EQ(0u, recorded.requestCount);

    const UniqueFileHandle after = openPublic(GENERIC_READ, 0);
    ASSERT_TRUE(after.valid());
    // Sent through before, not after, to show which open a request is matched to.
    ASSERT_EQ(ERROR_SUCCESS, exchange(before.get(), {0xF200, 0, 0, 0, 0, 0}).error);
    recorded = log();
    EXPECT_EQ(1u, recorded.openCount);
    ASSERT_EQ(1u, recorded.requests.size());
    EXPECT_FALSE(recorded.requests[0].openMode.has_value())
        << "a request through a handle from before the reset took the new open's mode";
}

TEST_F(PltSvcPresence, AnAbsentDeviceDoesNotOpenUntilItIsPresentAgain) {
    const UniqueFileHandle earlier = openPublic(GENERIC_READ, 0);
    ASSERT_TRUE(earlier.valid());

    ASSERT_EQ(ERROR_SUCCESS, device_.setPresent(false));
    const UniqueFileHandle absent = openPublic(GENERIC_READ, 0);
    // Read straight after the open, before the macros below can make other calls that change the
    // thread's last error.
    const DWORD openError = ::GetLastError();
    EXPECT_FALSE(absent.valid());
    EXPECT_EQ(static_cast<DWORD>(ERROR_FILE_NOT_FOUND), openError);
    // The refused open is not logged, so the count is still the one open made while present.
    EXPECT_EQ(1u, log().openCount) << "only the earlier open reached the device";
    // Handles already open keep working, as on Windows.
    EXPECT_EQ(ERROR_SUCCESS, exchange(earlier.get(), {0xF100, 0, 0, 0, 0, 0}).error);

    // reset also restores presence, as the message below states.
    ASSERT_EQ(ERROR_SUCCESS, device_.reset());
    EXPECT_TRUE(openPublic(GENERIC_READ, 0).valid()) << "the reset brings the device back";
}
