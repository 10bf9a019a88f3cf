// From report bytes to dispatched events: the decoding of each collection's reports and the
// press/release bookkeeping of the main window.
#include "BridgeStandIn.h"
#include "ButtonLine.h"
#include "LogCapture.h"
#include "RawReport.h"
#include "RecordingKeySender.h"
#include "TestSupport.h"
#include "ZapperDlg.h"

#include <gtest/gtest.h>

using namespace testing_support;

namespace {

// A HID top-level collection named by usage page and usage, the pair the decoder is told a report
// came from.
struct Collection {
    std::uint32_t usagePage;
    std::uint32_t usage;
};
// Decoding differs by collection: on FFBC/0x88 and the consumer page the code is byte 1 plus 256
// times byte 2 (so {3, 0x35, 0x01} gives 0x0135), on FF00/0x01 it is byte 5 alone.
constexpr Collection kPageFFBC{0xFFBC, 0x88};
constexpr Collection kPageConsumer{0x000C, 0x01};
constexpr Collection kPageFF00{0xFF00, 0x01};

// A raw input as the platform hands it over: the 16-byte header, the HID part's report
// size and count, then the report.
std::vector<std::uint8_t> rawInput(std::vector<std::uint8_t> report) {
    // Zero-filled, so the header's other fields read as 0; the report size goes at byte 16 and the
    // report count at byte 20, one report here.
    std::vector<std::uint8_t> input(kFirstReportOffset + report.size(), 0);
    // Only the low byte of the size is written, enough for the reports of at most 64 bytes used
    // here.
    input[16] = static_cast<std::uint8_t>(report.size());
    input[20] = 1;
    for (size_t i = 0; i < report.size(); ++i) {
        input[kFirstReportOffset + i] = report[i];
    }
    return input;
}

std::vector<std::string> bridgeCalls() {
    return bridge_standin::withoutResults(bridge_standin::calls(programFolder()));
}

} // namespace

// An unknown collection answers kOtherCollection yet still fills reportId from byte 0; a code of 0
// is a release.
TEST(ReportDecoding, ButtonCodeAndReleaseByCollection) {
    struct Case {
        const char* what;
        Collection collection;
        std::vector<std::uint8_t> report;
        HRESULT result;
        std::uint32_t reportId;
        std::uint32_t buttonCode;
        int released;
    };
    const Case cases[] = {
        {"consumer 0x35 0x01", kPageConsumer, {3, 0x35, 0x01}, S_OK, 3, 0x0135, 0},
        {"consumer release", kPageConsumer, {3, 0, 0}, S_OK, 3, 0, 1},
        {"vendor remote", kPageFFBC, {2, 0x0D}, S_OK, 2, 0x0D, 0},
        {"vendor remote release", kPageFFBC, {2, 0}, S_OK, 2, 0, 1},
        {"vendor remote, 16-bit", kPageFFBC, {0, 0x0D, 0}, S_OK, 0, 0x0D, 0},
        {"vendor remote, 16-bit, high byte only", kPageFFBC, {0, 0, 0x01}, S_OK, 0, 0x100, 0},
        {"vendor buttons, byte 5", kPageFF00, {5, 9, 9, 9, 9, 0x90, 9}, S_OK, 5, 0x90, 0},
        {"vendor buttons release", kPageFF00, {5, 9, 9, 9, 9, 0, 9}, S_OK, 5, 0, 1},
        {"other collection", {0x0001, 0x06}, {1, 0x35, 0}, kOtherCollection, 1, 0, 0},
        {"consumer, other usage", {0x000C, 0x02}, {1, 0x35, 0}, kOtherCollection, 1, 0, 0},
    };
    // Each case goes through keepRawInput first, as the window does, so the decoder reads only the
    // kept copy.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto input = rawInput(c.report);
        std::uint8_t kept[kKeptRawInputBytes];
        keepRawInput(input.data(), input.size(), kept);
        ButtonEvent event{};
        int released = 0;
        EXPECT_EQ(c.result,
                  decodeReport(kept, c.collection.usagePage, c.collection.usage, event, released));
        EXPECT_EQ(c.reportId, event.reportId);
        // On kOtherCollection only the report id is checked; the other event fields are not
        // asserted.
        if (c.result == S_OK) {
            EXPECT_EQ(c.collection.usagePage, event.usagePage);
            EXPECT_EQ(c.collection.usage, event.usage);
            EXPECT_EQ(c.buttonCode, event.buttonCode);
            EXPECT_EQ(c.released, released);
        }
    }
}

TEST(ReportDecoding, ShortInputReadsMissingBytesAsZero) {
    std::uint8_t kept[kKeptRawInputBytes];
    // Pre-filled with 0xEE so the loop below proves keepRawInput writes zeros past the input
    // rather than leaving the buffer as it was.
    std::fill(std::begin(kept), std::end(kept), 0xEE);
    // The vendor-buttons report is cut before its byte 5.
    const auto input = rawInput({5, 1, 2});
    keepRawInput(input.data(), input.size(), kept);
    ButtonEvent event{};
    int released = 0;
    EXPECT_EQ(S_OK, decodeReport(kept, 0xFF00, 0x01, event, released));
    EXPECT_EQ(0u, event.buttonCode);
    EXPECT_EQ(1, released);
    for (size_t i = input.size(); i < kKeptRawInputBytes; ++i) {
        EXPECT_EQ(0, kept[i]) << "byte " << i;
    }
}

// The HID part's report size bounds the report: a byte past it reads as 0 whatever follows in
// the raw input (here a second report of the same input).
TEST(ReportDecoding, BytesPastTheReportSizeReadAsZero) {
    // A report size smaller than the bytes given makes the decoder stop at the first report.
    struct Case {
        const char* what;
        Collection collection;
        std::vector<std::uint8_t> reports;
        std::uint8_t reportSize;
        std::uint32_t buttonCode;
        int released;
    };
    const Case cases[] = {
        {"8-bit code, another report after it", kPageFFBC, {2, 0x0D, 2, 0x00}, 2, 0x0D, 0},
        {"8-bit release, a press after it", kPageFFBC, {2, 0x00, 2, 0x0D}, 2, 0, 1},
        {"16-bit code", kPageConsumer, {3, 0x23, 0x02, 3, 0, 0}, 3, 0x223, 0},
        {"vendor buttons cut before byte 5", kPageFF00, {5, 0, 0, 0, 0, 0x90}, 5, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto input = rawInput(c.reports);
        input[kReportSizeOffset] = c.reportSize;
        // For instance 4 bytes at size 2 give a count of 2; the vendor-buttons case gives 6 / 5 =
        // 1, and its 0x90 sits at byte 5, past the size of 5, so it reads as a release.
        input[20] = static_cast<std::uint8_t>(c.reports.size() / c.reportSize); // report count
        std::uint8_t kept[kKeptRawInputBytes];
        keepRawInput(input.data(), input.size(), kept);
        ButtonEvent event{};
        // Starts at -1 so a decoder that never sets it fails both outcomes.
        int released = -1;
        ASSERT_EQ(S_OK,
                  decodeReport(kept, c.collection.usagePage, c.collection.usage, event, released));
        EXPECT_EQ(c.reports[0], event.reportId);
        EXPECT_EQ(c.buttonCode, event.buttonCode);
        EXPECT_EQ(c.released, released);
    }
}

// A 64-byte report overruns the kept buffer: its last byte still holds report data (0x11) and the
// report id stays at its offset, so the head is kept and the rest dropped.
TEST(ReportDecoding, LongInputKeepsItsFirstFortyBytes) {
    std::vector<std::uint8_t> report(64, 0x11);
    report[0] = 3;
    const auto input = rawInput(report);
    std::uint8_t kept[kKeptRawInputBytes];
    keepRawInput(input.data(), input.size(), kept);
    EXPECT_EQ(0x11, kept[kKeptRawInputBytes - 1]);
    EXPECT_EQ(3, kept[kFirstReportOffset]);
}

// Every report length from 0 to 64 bytes on each collection: the bytes a short report lacks
// read as 0, the bytes past the sixteen kept are never looked at.
TEST(ReportDecoding, EveryReportLengthFrom0To64) {
    std::vector<std::uint8_t> whole(64, 0xEE);
    const std::uint8_t start[] = {7, 0x35, 0x01, 9, 9, 0x90};
    std::copy(std::begin(start), std::end(start), whole.begin());
    for (const Collection& collection : {kPageFFBC, kPageConsumer, kPageFF00}) {
        for (size_t length = 0; length <= whole.size(); ++length) {
            SCOPED_TRACE(testing::Message()
                         << std::hex << collection.usagePage << std::dec << ", length " << length);
            const auto input =
                rawInput(std::vector<std::uint8_t>(whole.begin(), whole.begin() + length));
            std::uint8_t kept[kKeptRawInputBytes];
            keepRawInput(input.data(), input.size(), kept);
            ButtonEvent event{};
            int released = -1;
            ASSERT_EQ(S_OK,
                      decodeReport(kept, collection.usagePage, collection.usage, event, released));
            // Models the zero fill. For instance the consumer page at length 3 gives id 7 and code
            // 0x35 + 256 * 0x01 = 0x135; FF00 at length 5 gives 0, a release, and at 6 gives 0x90.
            // Length 0 still answers S_OK with id 0.
            const auto at = [&](size_t index) { return index < length ? whole[index] : 0u; };
            const std::uint32_t code =
                collection.usagePage == kPageFF00.usagePage ? at(5) : at(1) + 256u * at(2);
            EXPECT_EQ(at(0), event.reportId);
            EXPECT_EQ(code, event.buttonCode);
            EXPECT_EQ(code == 0 ? 1 : 0, released);
        }
    }
}

// A handle the platform never issued must give kRawInputUnreadable and exactly one error line
// naming the method and the code.
TEST(RawInputReading, InputThatCannotBeReadIsAFailureWithItsErrorLine) {
    CZapperDlg window;
    LogCapture log;
    ButtonEvent event{};
    // Not a raw input handle the platform handed to this thread.
    EXPECT_EQ(kRawInputUnreadable,
              window.decodeRawInput(reinterpret_cast<HRAWINPUT>(std::uintptr_t{0x1234}), event));
    const auto errors = log.errors();
    ASSERT_EQ(1u, errors.size());
    EXPECT_NE(std::string::npos,
              errors[0].find("(CZapperDlg::decodeRawInput): Error Code: 0x8000ff02"))
        << errors[0];
}

class PressAndRelease : public ::testing::Test {
protected:
    void SetUp() override {
        // An empty bridge script and cleared records, so bridgeCalls() and calls() show only this
        // test's activity.
        bridge_standin::writeScript(programFolder(), "");
        bridge_standin::clearCalls(programFolder());
        clearSentKeyCalls();
        // Type 201 is a hold line (key down on press, up on release, in separate calls:
        // "[41v][41^]"); type 200 sends down and up in one call ("[43v 43^]"). Play and Vendor
        // share code B0 on different collections.
        addLine(L"Play,B0,C,1,0,0,0,0,,0,201,41");
        addLine(L"Vendor,B0,FF00,1,0,0,0,0,,0,201,42");
        addLine(L"ThreeD,90,FF00,1,0,0,0,0,,0,200,43");
    }

    void addLine(const std::wstring& line) {
        auto button = std::make_unique<ButtonInfo>();
        // The parsed line is moved into the window's table, which owns it from then on.
        ASSERT_TRUE(parseButtonLine(line, *button));
        window_->buttonTable().push_back(std::move(button));
    }

    // What OnWmInput does once the platform has handed over the bytes.
    void report(Collection collection, std::vector<std::uint8_t> bytes) {
        const auto input = rawInput(std::move(bytes));
        ButtonEvent event{};
        const HRESULT decoded = window_->decodeInput(input.data(), input.size(),
                                                     collection.usagePage, collection.usage, event);
        // acceptReport decides whether the decoded event is dispatched, such as a release that
        // matches no earlier press.
        if (window_->acceptReport(decoded, event)) {
            (void)window_->executeCommand(event);
        }
        // Cleared after every report, so each report is judged on its own bytes.
        window_->setReleased(0);
    }

    // One bracket per sender call, so the bracketing shows how strokes were grouped into calls.
    std::string calls() {
        std::string text;
        for (const auto& call : sentKeyCalls()) {
            text += "[" + describe(call) + "]";
        }
        return text;
    }

    KeyboardRecorder keyboard_;
    std::unique_ptr<CZapperDlg> window_ = std::make_unique<CZapperDlg>();
};

TEST_F(PressAndRelease, ReleaseRedispatchesTheLastPressAlsoTwice) {
    report(kPageConsumer, {3, 0xB0, 0});
    report(kPageConsumer, {3, 0, 0});
    report(kPageConsumer, {3, 0, 0});
    // The second release runs the hold line again, which finds its key up already.
    EXPECT_EQ("[41v][41^]", calls());
    // The release does not overwrite the remembered press, which is why the second release can
    // match it again.
    EXPECT_EQ(0xB0u, window_->lastEvent().buttonCode);
}

TEST_F(PressAndRelease, ReleaseThatDoesNotFitTheLastPressDoesNothing) {
    report(kPageConsumer, {3, 0, 0}); // no press yet
    EXPECT_EQ("", calls());
    report(kPageConsumer, {3, 0xB0, 0});
    // Code 0 on FF00 is a release there, which does not fit the press remembered from the consumer
    // page, although the Vendor line also has code B0.
    report(kPageFF00, {3, 0, 0, 0, 0, 0}); // another collection
    report(kPageConsumer, {4, 0, 0});      // another report id
    EXPECT_EQ("[41v]", calls());
}

TEST_F(PressAndRelease, ReportsOfOtherCollectionsAreDropped) {
    report({0x0001, 0x06}, {1, 0xB0, 0});
    EXPECT_EQ("", calls());
    // A dropped report leaves the remembered event untouched.
    EXPECT_EQ(0u, window_->lastEvent().buttonCode);
}

TEST_F(PressAndRelease, ThreeDButtonTogglesOnThePressOnlyAndIsDispatched) {
    ASSERT_EQ(1, window_->bridge().load());
    report(kPageFF00, {5, 0, 0, 0, 0, 0x90});
    report(kPageFF00, {5, 0, 0, 0, 0, 0});
    // The press toggles once; the release on the same collection adds no second bridge call.
    EXPECT_EQ((std::vector<std::string>{"LOAD", "SYSBRIDGE_Change3DState()"}), bridgeCalls());
    EXPECT_EQ("[43v 43^]", calls()); // its release finds no hold line
}

TEST_F(PressAndRelease, ThreeDButtonWithoutTheExportIsStillDispatched) {
    // With the bridge unloaded the toggle is skipped but the key line still runs.
    window_->bridge().unload();
    report(kPageFF00, {5, 0, 0, 0, 0, 0x90});
    EXPECT_EQ("[43v 43^]", calls());
    EXPECT_TRUE(bridgeCalls().empty());
}
