// Button matching, the command queue and key commands, on a main window object that is never
// created as a window: its table is filled from button lines, events go straight to the
// dispatcher, and the keystrokes are seen both as the sender's calls and by a keyboard hook.
#include "ButtonLine.h"
#include "KeyCommand.h"
#include "LogCapture.h"
#include "RecordedWaits.h"
#include "RecordingKeySender.h"
#include "ZapperDlg.h"

#include <gtest/gtest.h>

namespace {

// The event every "Play,B0,C,1,..." line matches; tests copy it and change a single field to build
// an event that no longer matches, or one that still does.
constexpr ButtonEvent kPlay{1, 0x000C, 0x0001, 0x00B0};

// Builds the expected strokes in the given order, each pair being a virtual key and whether it is
// the key-up; {{0x41, false}, {0x41, true}} is one press and its release.
std::vector<KeyStroke> downUp(std::initializer_list<std::pair<DWORD, bool>> keys) {
    std::vector<KeyStroke> strokes;
    for (const auto& [key, up] : keys) {
        strokes.push_back({key, up});
    }
    return strokes;
}

class Dispatcher : public ::testing::Test {
protected:
    // The sent-call record and the recorded waits are reached through free functions, not through
    // the fixture, so each test starts by emptying them.
    void SetUp() override {
        ASSERT_TRUE(keyboard_.installed());
        clearSentKeyCalls();
        recorded_waits::reset();
    }
    void TearDown() override { recorded_waits::reset(); }

    // Lines are appended, so the table's order is the order of the calls, which the first-match
    // tests rely on; the set and value names are what the log names a running line by.
    void addLine(const std::wstring& line, const std::wstring& set = L"TestSetting",
                 const std::wstring& value = L"Line") {
        auto button = std::make_unique<ButtonInfo>();
        // A failed ASSERT only returns from addLine, and the test goes on without the line; the
        // text is narrowed char by char, which keeps the ASCII test lines readable.
        ASSERT_TRUE(parseButtonLine(line, *button)) << std::string(line.begin(), line.end());
        button->setName = set;
        button->valueName = value;
        window_->buttonTable().push_back(std::move(button));
    }

    // Released is set to 0 before each press, so a press that follows a release is not taken as
    // another release.
    HRESULT press(const ButtonEvent& event = kPlay) {
        window_->setReleased(0);
        return window_->executeCommand(event);
    }

    HRESULT release(const ButtonEvent& event = kPlay) {
        // Released goes back to 0 after the call, so a later press() or executeCommand is not
        // handled as a release; the result, such as kReleaseNotRepeated, is passed on unchanged.
        window_->setReleased(1);
        const HRESULT result = window_->executeCommand(event);
        window_->setReleased(0);
        return result;
    }

    // Every keystroke sent so far, as the hook saw it.
    std::vector<KeyStroke> keysSeen(size_t expected) {
        // The wait's outcome is not checked: on a timeout the strokes seen so far are returned,
        // and the caller's comparison fails with what actually came.
        keyboard_.waitForCount(expected, 5000);
        return keyboard_.keys();
    }

    // Built anew for each test, so lines one test adds are never in the next test's table.
    std::unique_ptr<CZapperDlg> window_ = std::make_unique<CZapperDlg>();
    KeyboardRecorder keyboard_;
};

} // namespace

TEST_F(Dispatcher, ChordIsPressedThenReleasedInOneCall) {
    addLine(L"Play,B0,C,1,0,0,0,0,,0,200,11&43");
    EXPECT_EQ(S_OK, press());
    // With command type 200 all keys go down in text order, then up in that same order, not
    // reversed as a hold line's release does.
    const auto expected = downUp({{0x11, false}, {0x43, false}, {0x11, true}, {0x43, true}});
    ASSERT_EQ(1u, sentKeyCalls().size());
    EXPECT_EQ(expected, sentKeyCalls()[0]);
    EXPECT_EQ(describe(expected), describe(keysSeen(4)));
}

TEST_F(Dispatcher, HoldButtonPressesOnPressAndReleasesInReverseOnRelease) {
    addLine(L"Play,B0,C,1,0,0,0,0,,0,201,11&43");
    // Command type 201 sends only the key-downs at the press; the key-ups wait for the release.
    EXPECT_EQ(S_OK, press());
    EXPECT_EQ(describe(downUp({{0x11, false}, {0x43, false}})), describe(keysSeen(2)));
    // Cleared so that keysSeen(2) counts only the release's strokes.
    keyboard_.clear();
    EXPECT_EQ(S_OK, release());
    EXPECT_EQ(describe(downUp({{0x43, true}, {0x11, true}})), describe(keysSeen(2)));
    // One sender call for the press and one for the release.
    EXPECT_EQ(2u, sentKeyCalls().size());
}

TEST_F(Dispatcher, KeyTextsAsChordsAndCalls) {
    struct Case {
        const wchar_t* keys;
        std::vector<std::vector<KeyStroke>> calls;
    };
    // "&" joins keys into one chord sent in one call and "|" starts the next call; "ad" shows hex
    // digits are read in either case.
    const Case cases[] = {
        {L"5B&44|0D",
         {downUp({{0x5B, false}, {0x44, false}, {0x5B, true}, {0x44, true}}),
          downUp({{0x0D, false}, {0x0D, true}})}},
        {L"AD", {downUp({{0xAD, false}, {0xAD, true}})}},
        {L"ad|", {downUp({{0xAD, false}, {0xAD, true}})}}, // a trailing "|" adds nothing
        {L"11&43&", {}},                                   // a trailing "&" drops the chord
        {L"", {}},
        {L"41&&42", {}}, // a key without digits ends the list where it stands
        {L" 41|zz", {downUp({{0x41, false}, {0x41, true}})}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.keys, c.keys + wcslen(c.keys)));
        clearSentKeyCalls();
        CmdInfo record;
        wcscpy(record.CmdParam, c.keys);
        KeyCommand command;
        ASSERT_EQ(S_OK, command.setCmdInfo(&record));
        // Execute reports 1 even when the text yields no call at all, as for "" or "11&&43".
        EXPECT_EQ(1, command.execute());
        const auto calls = sentKeyCalls();
        ASSERT_EQ(c.calls.size(), calls.size());
        for (size_t i = 0; i < calls.size(); ++i) {
            EXPECT_EQ(describe(c.calls[i]), describe(calls[i]));
        }
    }
}

TEST_F(Dispatcher, KeyListHoldsNinetyKeysAndIgnoresTheRest) {
    // Ninety one-digit keys, one chord each, fill the longest text a record holds.
    std::wstring ninety;
    // 89 "E|" pairs and a final "F" make 179 characters, which the assert below ties to
    // kCmdParamChars - 1.
    for (int i = 0; i < 89; ++i) {
        ninety += L"E|";
    }
    ninety += L"F";
    ASSERT_EQ(kCmdParamChars - 1, ninety.size());
    // Empty entries run past the ninetieth; the key after them is beyond the list.
    const std::wstring beyond = L"E|" + std::wstring(KeyCommand::kMaxKeys + 10, L'|') + L"F";
    struct Case {
        const std::wstring& text;
        KeyCommand::KeyEntry last; // the ninetieth entry
        size_t calls;
        DWORD lastKeySent;
    };
    const Case cases[] = {
        {ninety, {0x0F, 0}, 90, 0x0F},
        {beyond, {0, '|'}, 1, 0x0E}, // the walk ends at the first empty key
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text.begin(), c.text.end()));
        clearSentKeyCalls();
        CmdInfo record;
        wcscpy(record.CmdParam, c.text.c_str());
        KeyCommand command;
        ASSERT_EQ(S_OK, command.setCmdInfo(&record));
        // Index kMaxKeys - 1 is the last entry the list keeps: for the ninety-key text it is "F",
        // key 0x0F with no separator after it.
        const KeyCommand::KeyEntry& last = command.keys()[KeyCommand::kMaxKeys - 1];
        EXPECT_EQ(c.last.key, last.key);
        EXPECT_EQ(c.last.separator, last.separator);
        EXPECT_EQ(1, command.execute());
        const auto calls = sentKeyCalls();
        ASSERT_EQ(c.calls, calls.size());
        EXPECT_EQ(describe(downUp({{c.lastKeySent, false}, {c.lastKeySent, true}})),
                  describe(calls.back()));
    }
}

TEST_F(Dispatcher, FirstLineWhoseConditionHoldsWins) {
    // Application condition on a class no window has: the line does not apply.
    addLine(L"Play,B0,C,1,0,0,401,0,NoSuchWindowClass,0,200,41");
    addLine(L"Play,B0,C,1,0,0,0,0,,0,200,42");
    addLine(L"Play,B0,C,1,0,0,0,0,,0,200,43");
    EXPECT_EQ(S_OK, press());
    ASSERT_EQ(1u, sentKeyCalls().size());
    EXPECT_EQ(0x42u, sentKeyCalls()[0][0].virtualKey);
}

TEST_F(Dispatcher, OnlyTheFirstRecordDecidesWhetherTheLineApplies) {
    // The second record names a window class that no window has, yet both records run: only the
    // first record's condition is checked.
    addLine(L"Play,B0,C,1,100,0,0,0,,0,200,41,0,0,401,0,NoSuchWindowClass,0,200,42");
    EXPECT_EQ(S_OK, press());
    EXPECT_EQ(2u, sentKeyCalls().size());
}

TEST_F(Dispatcher, ReleaseRunsOnlyHoldLinesAndTheFirstCandidateDecides) {
    // At a release the first line for the button decides: it is not a hold line, so nothing runs,
    // though the second line is one.
    addLine(L"Play,B0,C,1,0,0,0,0,,0,200,41");
    addLine(L"Play,B0,C,1,0,0,0,0,,0,201,42");
    EXPECT_EQ(kReleaseNotRepeated, release());
    EXPECT_TRUE(sentKeyCalls().empty());
}

TEST_F(Dispatcher, ReleaseOfAHoldLineRunsEveryRecordAgain) {
    // At the release the first record sends only its key-up, and the second record, which is not a
    // hold record, runs in full once more.
    addLine(L"Play,B0,C,1,0,0,0,0,,0,201,41,0,0,0,0,,0,200,42");
    EXPECT_EQ(S_OK, press());
    clearSentKeyCalls();
    EXPECT_EQ(S_OK, release());
    const auto calls = sentKeyCalls();
    ASSERT_EQ(2u, calls.size());
    EXPECT_EQ(describe(downUp({{0x41, true}})), describe(calls[0]));
    EXPECT_EQ(describe(downUp({{0x42, false}, {0x42, true}})), describe(calls[1]));
}

TEST_F(Dispatcher, NoMatchingLine) {
    // A line for another button code does not match; the later Play line on page C does not match
    // an event on page 0xFF00 either.
    addLine(L"Stop,B7,C,1,0,0,0,0,,0,200,41");
    EXPECT_EQ(kNoMatchingLine, press());
    ButtonEvent otherCollection = kPlay;
    otherCollection.usagePage = 0xFF00;
    addLine(L"Play,B0,C,1,0,0,0,0,,0,200,41");
    EXPECT_EQ(kNoMatchingLine, press(otherCollection));
    EXPECT_TRUE(sentKeyCalls().empty());
}

// After the walk the log names the line that runs by its set, its value and its name field;
// when no line runs it names none.
TEST_F(Dispatcher, TheLogNamesTheLineThatRuns) {
    // Keeps the text from "Line " onward of each info line that says a line runs.
    const auto runs = [](const LogCapture& log) {
        std::vector<std::string> lines;
        for (const std::string& line : log.withTag("[INF]")) {
            const size_t at = line.find("Line ");
            if (at != std::string::npos && line.find(" runs", at) != std::string::npos) {
                lines.push_back(line.substr(at));
            }
        }
        return lines;
    };
    ButtonEvent other = kPlay;
    other.buttonCode = 0xB5;
    struct Case {
        const char* what;
        std::vector<std::wstring> lines;
        ButtonEvent event;
        bool released;
        std::vector<std::string> logged;
    };
    const std::vector<std::wstring> conditioned = {
        L"WindowPlay,B0,C,1,0,0,401,0,NoSuchWindowClass,0,200,41",
        L"Play,B0,C,1,0,0,0,0,,0,201,42"};
    const std::vector<std::wstring> holdFirst = {L"Play,B0,C,1,0,0,0,0,,0,201,42"};
    const Case cases[] = {
        {"the second line of the button",
         conditioned,
         kPlay,
         false,
         {"Line RemoteSetting\\Line002 (Play) runs"}},
        {"a release whose first line holds no keys", conditioned, kPlay, true, {}},
        {"a release of a hold line, which runs again",
         holdFirst,
         kPlay,
         true,
         {"Line RemoteSetting\\Line001 (Play) runs"}},
        {"a button no line has", conditioned, other, false, {}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        clearButtonTable(window_->buttonTable());
        for (size_t i = 0; i < test.lines.size(); ++i) {
            // Value names follow table position, so the second line logs as RemoteSetting\Line002.
            addLine(test.lines[i], L"RemoteSetting", L"Line00" + std::to_wstring(i + 1));
        }
        // Created after the lines are added, so it catches only the log of this one event.
        const LogCapture log;
        (void)(test.released ? release(test.event) : press(test.event));
        EXPECT_EQ(test.logged, runs(log));
    }
}

TEST_F(Dispatcher, ReportIdIsNotCompared) {
    addLine(L"Play,B0,C,1,0,0,0,0,,0,200,41");
    ButtonEvent otherReport = kPlay;
    otherReport.reportId = 9;
    // Report id 9 against the line's id 1 still matches.
    EXPECT_EQ(S_OK, press(otherReport));
}

TEST_F(Dispatcher, DelayIsPausedBeforeEachCommandOfTheRecord) {
    // 0x600 with 0x1F4: 500 ms, a key command, 500 ms, a hardware command that has nothing
    // to do; then a record without delay.
    addLine(L"Play,B0,C,1,0,0,0,0,,1F4,600,41,0,0,0,0,,0,200,42");
    std::vector<size_t> keyCallsAtPause;
    recorded_waits::onPause([&](DWORD) { keyCallsAtPause.push_back(sentKeyCalls().size()); });
    EXPECT_EQ(S_OK, press());
    EXPECT_EQ((std::vector<DWORD>{500, 500}), recorded_waits::pauses());
    // The first pause comes before any key is sent, the second after the record's key command; the
    // second record has no delay and so adds no pause.
    EXPECT_EQ((std::vector<size_t>{0, 1}), keyCallsAtPause);
    EXPECT_EQ(2u, sentKeyCalls().size());
}

TEST_F(Dispatcher, RecordDelayAboveTheCapIsPausedAsTheCapWithAnError) {
    // "FFFFFFFF" is INFINITE to a wait, "-1" reads as it, nine digits saturate to it.
    struct Case {
        const wchar_t* delay;
        DWORD paused;
        bool error;
    };
    // 0x7530 is 30000 ms, which is exactly the cap and passes without an error; 0x7531 is 30001
    // ms, one above it.
    const Case cases[] = {
        {L"FFFFFFFF", kMaxRecordDelayMs, true},
        {L"-1", kMaxRecordDelayMs, true},
        {L"123456789", kMaxRecordDelayMs, true},
        {L"7531", kMaxRecordDelayMs, true},
        {L"7530", 30000, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.delay, c.delay + wcslen(c.delay)));
        clearButtonTable(window_->buttonTable());
        recorded_waits::reset();
        clearSentKeyCalls();
        addLine(std::wstring(L"Play,B0,C,1,0,0,0,0,,") + c.delay + L",200,41");
        const LogCapture log;
        EXPECT_EQ(S_OK, press());
        EXPECT_EQ((std::vector<DWORD>{c.paused}), recorded_waits::pauses());
        EXPECT_EQ(1u, sentKeyCalls().size()) << "the key still follows the pause";
        const std::vector<std::string> errors = log.errors();
        if (c.error) {
            ASSERT_EQ(1u, errors.size());
            EXPECT_NE(std::string::npos, errors[0].find(" ms is above 30000 ms: waiting 30000 ms"))
                << errors[0];
        } else {
            EXPECT_TRUE(errors.empty());
        }
    }
}

TEST_F(Dispatcher, FailingCommandStopsTheRestOfItsLine) {
    // Command type 100 names a program that does not exist: the command fails, and the key record
    // after it on the same line is never run.
    addLine(L"Play,B0,C,1,0,0,0,0,,0,100,NoSuchProgram.exe,0,0,0,0,,0,200,41");
    EXPECT_EQ(kCommandFailed, press());
    EXPECT_TRUE(sentKeyCalls().empty());
}

TEST_F(Dispatcher, RecordWithoutCommandBitsBuildsNothing) {
    // A command type of 0 sets no command bit: the press still reports S_OK, and nothing is sent.
    addLine(L"Play,B0,C,1,0,0,0,0,,0,0,41");
    EXPECT_EQ(S_OK, press());
    EXPECT_TRUE(sentKeyCalls().empty());
}

TEST_F(Dispatcher, EmptyRecordSlotRunsNothingOfTheLine) {
    addLine(L"Play,B0,C,1,0,0,0,0,,0,200,41");
    // An empty slot after a valid record stops the whole line, so even the first record's key is
    // not sent.
    window_->buttonTable().back()->cmdInfoList.emplace_back(nullptr);
    EXPECT_EQ(kEmptyRecordSlot, press());
    EXPECT_TRUE(sentKeyCalls().empty());
}

TEST_F(Dispatcher, ConditionFieldsThatSelectNoTestMatch) {
    struct Case {
        const wchar_t* line;
        HRESULT expected;
    };
    // Condition 0x400 alone, without a sub-test bit, makes the line not apply, and ConditionMode 1
    // does not turn that into a match.
    const Case cases[] = {
        {L"Play,B0,C,1,100,0,0,0,,0,200,41", S_OK},            // the system never restricts
        {L"Play,B0,C,1,0,0,100,0,,0,200,41", S_OK},            // no condition class bit
        {L"Play,B0,C,1,0,0,400,0,,0,200,41", kNoMatchingLine}, // application without sub-test
        {L"Play,B0,C,1,0,0,400,1,,0,200,41", kNoMatchingLine}, // not even negated
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.line, c.line + wcslen(c.line)));
        clearButtonTable(window_->buttonTable());
        addLine(c.line);
        EXPECT_EQ(c.expected, press());
    }
}

TEST_F(Dispatcher, UnclosedQuoteInTheConditionTextMakesTheLineNotApply) {
    addLine(L"Play,B0,C,1,0,0,404,0,,0,200,41");
    // The parsed record is edited in place, so the condition text can hold what a line's field
    // reader would not let through.
    CmdInfo& record = *window_->buttonTable().back()->cmdInfoList.front();
    wcscpy(record.ConditionParam, L"\"#32770,ZapperHost");
    EXPECT_EQ(kNoMatchingLine, press());
    wcscpy(record.ConditionParam, L"\"\",");
    EXPECT_EQ(S_OK, press()); // empty class and title: any top-level window
}
