/*
 * Checks a button table held in a registry key tree and builds a report of text and findings.
 * checkTable reads the root's settings, picks the active sets (values named with "Setting" whose
 * first data byte is 1), and checks name and data limits. It runs a LineChecker on each line of
 * each active set. LineChecker splits and parses the line, appends descriptive text and findings
 * to that line's Section, and returns the parsed ButtonInfo when the line is kept. Shadows then
 * takes ownership of it and flags lines that an earlier line for the same button always beats.
 * Totals are counted last, and formatReport prints it all.
 */
#include "TableCheck.h"

#include "ButtonLine.h"
#include "Conditions.h"
#include "KeyCommand.h"
#include "Model.h"

#include <algorithm>
#include <cwchar>
#include <cwctype>
#include <map>
#include <memory>
#include <tuple>

namespace tablecheck {

namespace {

// Zapper's enumeration limits: names of 63 characters, data of 512 bytes.
constexpr size_t kNameLimit = 63;
constexpr size_t kDataLimit = 512;

// The collections Zapper registers, and the largest button code each report can carry.
struct Collection {
    DWORD page;
    DWORD usage;
    DWORD largestCode;
};
// checkButton looks up the line's usage page and usage here. A pair that matches no entry, or a
// code of 0 or above largestCode, means the line is reported as never running.
constexpr Collection kCollections[] = {
    {0xFFBC, 0x88, 0xFFFF},
    {0x000C, 0x01, 0xFFFF},
    {0xFF00, 0x01, 0xFF},
};

// The sub-tests of each condition class and the sub-codes of each command class.
constexpr DWORD kConditionClasses =
    kMediaConditionBit | kApplicationConditionBit | kInstantTVConditionBit;
// The sub-test bits of each condition class. checkRecord accepts them only when their class bit is
// also set.
constexpr DWORD kMediaTests = kBluRay | kHdDvd | kHdDvdRecording | kDvdVideo | kDvdVideoRecording;
constexpr DWORD kWindowTests =
    kForegroundClass | kParentClass | kWindowExists | kWindowMaximized | kWindowMinimized;
constexpr DWORD kInstantTVTests = kNoInstantTVBit | kInstantTVInactiveBit | kInstantTVActiveBit;
constexpr DWORD kCommandClasses =
    kRunCommandBit | kKeyCommandBit | kHardCommandBit | kOtherCommandBit;
// The one ConditionMode value that negates, and only for disc and window tests. condition() warns
// about any other non-zero mode.
constexpr DWORD kNegated = 1; // ConditionMode
// Warning threshold in milliseconds. Record delays are compared directly; DelayAfterResume is
// first converted from seconds.
constexpr DWORD kLongDelayMs = 10000;

// runCommand compares the first word of Tunerdesk.exe's arguments against these, with exact letter
// case.
const wchar_t* const kTunerdeskOptions[] = {L"/Guide", L"/Navi", L"/Recorded", L"/Power", L"/tv"};

std::wstring hex(DWORD value, int digits = 0) {
    wchar_t text[16];
    // The width is a minimum and is padded with zeros: hex(0x4A) gives "0x4A", and hex(0x4A, 4)
    // gives "0x004A". Sixteen characters hold "0x", eight digits and the terminator.
    std::swprintf(text, 16, L"0x%0*X", digits, static_cast<unsigned>(value));
    return text;
}

std::wstring quoted(const std::wstring& text) {
    return L"\"" + text + L"\"";
}

bool contains(const std::wstring& text, const wchar_t* part) {
    return text.find(part) != std::wstring::npos;
}

std::wstring trimBlanks(const std::wstring& text) {
    // Only spaces and tabs count as blanks. For example, " 1F\t" gives "1F", and text that is all
    // blanks gives an empty string.
    const size_t first = text.find_first_not_of(L" \t");
    if (first == std::wstring::npos) {
        return std::wstring();
    }
    return text.substr(first, text.find_last_not_of(L" \t") - first + 1);
}

// A number field as the table means it: hexadecimal digits only, at most eight, blanks
// around them allowed. Empty reads as 0 and is fine.
bool isPlainHex(const std::wstring& field) {
    const std::wstring digits = trimBlanks(field);
    // More than eight digits cannot fit in 32 bits, so such a field is refused even when every
    // digit is hex. A "0x" prefix also fails, because 'x' is no hex digit.
    if (digits.size() > 8) {
        return false;
    }
    for (wchar_t c : digits) {
        if (!std::iswxdigit(c)) {
            return false;
        }
    }
    return true;
}

// Indexed by the same field numbers as fields_.button, so checkButton can name the field it
// reports.
const wchar_t* const kButtonFieldNames[] = {L"name", L"button code", L"usage page", L"usage"};
// Indexed by the raw record field number. checkRecord skips the two text fields, ConditionParam
// and CmdParam.
const wchar_t* const kRecordFieldNames[] = {L"OSType",        L"reserved",       L"Condition",
                                            L"ConditionMode", L"ConditionParam", L"delay",
                                            L"dwCmdType",     L"CmdParam"};

std::wstring keyName(std::uint16_t key) {
    static const std::map<std::uint16_t, const wchar_t*> names = {
        {VK_BACK, L"Backspace"},
        {VK_TAB, L"Tab"},
        {VK_RETURN, L"Enter"},
        {VK_SHIFT, L"Shift"},
        {VK_CONTROL, L"Ctrl"},
        {VK_MENU, L"Alt"},
        {VK_PAUSE, L"Pause"},
        {VK_ESCAPE, L"Esc"},
        {VK_SPACE, L"Space"},
        {VK_PRIOR, L"PageUp"},
        {VK_NEXT, L"PageDown"},
        {VK_END, L"End"},
        {VK_HOME, L"Home"},
        {VK_LEFT, L"Left"},
        {VK_UP, L"Up"},
        {VK_RIGHT, L"Right"},
        {VK_DOWN, L"Down"},
        {VK_INSERT, L"Insert"},
        {VK_DELETE, L"Delete"},
        {VK_LWIN, L"Win"},
        {VK_RWIN, L"RightWin"},
        {VK_APPS, L"Menu"},
        {VK_SLEEP, L"Sleep"},
        {VK_BROWSER_BACK, L"BrowserBack"},
        {VK_BROWSER_FORWARD, L"BrowserForward"},
        {VK_BROWSER_REFRESH, L"BrowserRefresh"},
        {VK_BROWSER_STOP, L"BrowserStop"},
        {VK_BROWSER_SEARCH, L"BrowserSearch"},
        {VK_BROWSER_FAVORITES, L"BrowserFavorites"},
        {VK_BROWSER_HOME, L"BrowserHome"},
        {VK_VOLUME_MUTE, L"VolumeMute"},
        {VK_VOLUME_DOWN, L"VolumeDown"},
        {VK_VOLUME_UP, L"VolumeUp"},
        {VK_MEDIA_NEXT_TRACK, L"NextTrack"},
        {VK_MEDIA_PREV_TRACK, L"PreviousTrack"},
        {VK_MEDIA_STOP, L"MediaStop"},
        {VK_MEDIA_PLAY_PAUSE, L"PlayPause"},
        {VK_LAUNCH_MAIL, L"Mail"},
        {VK_LAUNCH_MEDIA_SELECT, L"MediaSelect"},
        {VK_OEM_PLUS, L"Plus"},
        {VK_OEM_MINUS, L"Minus"},
    };
    // Digits and capital letters have virtual-key codes equal to their characters, so they name
    // themselves.
    if ((key >= '0' && key <= '9') || (key >= 'A' && key <= 'Z')) {
        return std::wstring(1, static_cast<wchar_t>(key));
    }
    if (key >= VK_F1 && key <= VK_F24) {
        // Numbered from VK_F1: for example, VK_F1 + 4 gives "F5".
        return L"F" + std::to_wstring(key - VK_F1 + 1);
    }
    const auto found = names.find(key);
    if (found != names.end()) {
        return found->second;
    }
    // Any key not handled above prints as its code, with at least two hex digits.
    return L"key " + hex(key, 2);
}

// The chords a key command sends: "Ctrl+R, then Enter".
std::wstring chordsText(const KeyCommand& command) {
    // Keys within a chord are joined by "+", and chords by ", then ". No chords give empty text,
    // which keyCommand reports as sending no key.
    std::wstring text;
    for (const std::vector<std::uint16_t>& chord : command.chords()) {
        std::wstring names;
        for (std::uint16_t key : chord) {
            names += (names.empty() ? L"" : L"+") + keyName(key);
        }
        text += (text.empty() ? L"" : L", then ") + names;
    }
    return text;
}

// The alternatives of a run command as Zapper reads them: the executable text and the
// argument text of each; false when a quote is not closed.
struct Alternative {
    std::wstring executable;
    std::wstring arguments;
};
bool readAlternatives(const std::wstring& text, std::vector<Alternative>& alternatives) {
    // The whole text is split into alternatives at the Context's own separator. Each alternative
    // is then split again at its first blank.
    Context list;
    list.line = text;
    for (;;) {
        std::wstring alternative;
        const HRESULT read = list.getNextToken(alternative);
        if (read == kTokenUnclosed) {
            return false;
        }
        Context words;
        words.separator = L" ";
        words.line = alternative;
        Alternative entry;
        (void)words.getNextToken(entry.executable); // a blank is no quote: cannot fail
        const size_t first = words.line.find_first_not_of(L' ');
        entry.arguments = first == std::wstring::npos ? std::wstring() : words.line.substr(first);
        alternatives.push_back(entry);
        // The loop ends only on kTokenLast or kTokenUnclosed. On an unclosed quote, the
        // alternatives already read stay in the vector.
        if (read == kTokenLast) {
            return true;
        }
    }
}

// Checks one line, writing into a Section the caller owns. Because it holds references, the value
// and the section must outlive it. run() fills fields_ with the split line before dropped,
// checkButton or checkRecord read it.
class LineChecker {
public:
    LineChecker(const Value& value, Section& section) : value_(value), section_(section) {}

    // Checks the line and describes it; the parsed line when Zapper keeps it.
    std::unique_ptr<ButtonInfo> run(bool& contentsSelect);

private:
    void error(const std::wstring& message) {
        // Every finding carries the value's location, so a report points back at the line that
        // caused it.
        section_.findings.push_back({Finding::Severity::error, value_.where, message});
    }
    void warning(const std::wstring& message) {
        section_.findings.push_back({Finding::Severity::warning, value_.where, message});
    }
    void say(const std::wstring& text) { section_.text.push_back(text); }

    void dropped(const LineVerdict& verdict);
    void checkNumber(const std::wstring& field, const std::wstring& what);
    void checkButton(const ButtonInfo& button);
    void checkRecord(size_t index, const CmdInfo& record);
    std::wstring condition(const CmdInfo& record);
    std::wstring mediaCondition(const CmdInfo& record);
    std::wstring windowCondition(const CmdInfo& record);
    std::wstring instantTVCondition(const CmdInfo& record);
    std::wstring commands(const CmdInfo& record);
    std::wstring runCommand(const CmdInfo& record);
    std::wstring keyCommand(const CmdInfo& record);

    const Value& value_;
    Section& section_;
    LineFields fields_;
};

void LineChecker::dropped(const LineVerdict& verdict) {
    // Record numbers in messages are counted from 1, so index 0 reads "record 1: ". Faults with no
    // record get no prefix.
    const std::wstring record = verdict.record == LineVerdict::kNoRecord
                                    ? std::wstring()
                                    : L"record " + std::to_wstring(verdict.record + 1) + L": ";
    switch (verdict.fault) {
    case LineFault::empty:
        error(L"an empty line: Zapper drops it");
        break;
    case LineFault::unclosedQuote:
        error(record + L"a quote without its closing quote: Zapper drops the line");
        break;
    case LineFault::noRecord:
        error(L"no command record after the four button fields: Zapper drops the line");
        break;
    case LineFault::conditionParamTooLong:
        // The length comes from the raw split field, so fields_ must hold the split of this same
        // line. The capacity shown is the array size minus one, which leaves room for the
        // terminator.
        error(record + L"ConditionParam has " +
              std::to_wstring(fields_.records[verdict.record][kConditionParamField].size()) +
              L" characters, over its capacity of " + std::to_wstring(kConditionParamChars - 1) +
              L": Zapper drops the line");
        break;
    case LineFault::cmdParamTooLong:
        error(record + L"CmdParam has " +
              std::to_wstring(fields_.records[verdict.record][kCmdParamField].size()) +
              L" characters, over its capacity of " + std::to_wstring(kCmdParamChars - 1) +
              L": Zapper drops the line");
        break;
    // noMemory and none add no finding; run() still returns nullptr for noMemory.
    case LineFault::noMemory:
    case LineFault::none:
        break;
    }
}

void LineChecker::checkNumber(const std::wstring& field, const std::wstring& what) {
    if (!isPlainHex(field)) {
        // Shows what the parser makes of the field anyway: the message pairs the text as written
        // with readHexField's value.
        error(what + L" " + quoted(field) + L" is not hexadecimal: Zapper reads " +
              hex(readHexField(field)));
    }
}

void LineChecker::checkButton(const ButtonInfo& button) {
    // Starting at kCodeField leaves the name field out of the number checks.
    for (size_t i = kCodeField; i < kButtonFields; ++i) {
        checkNumber(fields_.button[i], kButtonFieldNames[i]);
    }
    const Collection* collection = nullptr;
    // The entries are distinct pairs, so at most one matches.
    for (const Collection& known : kCollections) {
        if (known.page == button.usagePage && known.usage == button.usage) {
            collection = &known;
        }
    }
    if (!collection) {
        error(L"usage page " + hex(button.usagePage, 4) + L" with usage " + hex(button.usage, 4) +
              L" is no collection Zapper receives: the line never runs");
    } else if (button.buttonCode == 0 || button.buttonCode > collection->largestCode) {
        error(L"button code " + hex(button.buttonCode) + L" never arrives on this collection" +
              L" (codes 0x1 to " + hex(collection->largestCode) + L"): the line never runs");
    }
}

std::wstring LineChecker::mediaCondition(const CmdInfo& record) {
    // The Blu-ray bit outranks the others: once it is set, only it is described. Without it, the
    // disc kinds are listed in a fixed order, joined by " or ", or by ", " when negated.
    const DWORD tests = record.Condition & kMediaTests;
    const bool negated = record.ConditionMode == kNegated;
    const std::wstring join = negated ? L", " : L" or ";
    std::wstring discs;
    if (tests & kBluRay) {
        discs = L"a Blu-ray disc";
        if (tests & ~kBluRay) {
            warning(L"with the Blu-ray bit 0x10 the other disc bits " + hex(tests & ~kBluRay) +
                    L" are never looked at");
        }
    } else {
        const std::pair<DWORD, const wchar_t*> kinds[] = {
            {kHdDvd, L"an HD DVD"},
            {kHdDvdRecording, L"an HD DVD recording"},
            {kDvdVideo, L"a DVD-Video disc"},
            {kDvdVideoRecording, L"a DVD video recording"}};
        for (const auto& kind : kinds) {
            if (tests & kind.first) {
                discs += (discs.empty() ? L"" : join) + std::wstring(kind.second);
            }
        }
    }
    if (discs.empty()) {
        // With no disc bits, the plain form can never hold. The negated form needs only a drive.
        if (negated) {
            return L"the machine has an optical drive";
        }
        warning(L"a disc condition without disc bits never holds");
        return L"never (no disc bits)";
    }
    return negated ? L"the first optical drive holds none of: " + discs
                   : L"the first optical drive holds " + discs;
}

std::wstring LineChecker::windowCondition(const CmdInfo& record) {
    // ConditionParam holds a class name and then a title as two tokens. Either token may be empty,
    // and then it is left out of the window text.
    Context texts;
    texts.line = record.ConditionParam;
    std::wstring className;
    std::wstring title;
    if (FAILED(texts.getNextToken(className)) || FAILED(texts.getNextToken(title))) {
        error(L"ConditionParam has a quote without its closing quote: the window condition "
              L"never holds");
        return L"never (ConditionParam unreadable)";
    }
    const bool negated = record.ConditionMode == kNegated;
    const std::wstring no = negated ? L"not " : L"";
    const std::wstring window = L"a window" +
                                (className.empty() ? L"" : L" of class " + quoted(className)) +
                                (title.empty() ? L"" : L" titled " + quoted(title));
    std::vector<std::wstring> tests;
    if (record.Condition & kForegroundClass) {
        tests.push_back(L"the window in front is " + no + L"of class " + quoted(className));
    }
    if (record.Condition & kParentClass) {
        tests.push_back(L"the window in front has " + std::wstring(negated ? L"no " : L"a ") +
                        L"parent of class " + quoted(className));
    }
    if (record.Condition & kWindowExists) {
        tests.push_back(window + (negated ? L" does not exist" : L" exists"));
    }
    if (record.Condition & kWindowMaximized) {
        tests.push_back(window + L" is " + no + L"maximized");
    }
    if (record.Condition & kWindowMinimized) {
        tests.push_back(window + L" is " + no + L"minimized");
    }
    // Checked after the tests are listed, so the text still shows the empty class that was quoted.
    if ((record.Condition & (kForegroundClass | kParentClass)) && className.empty()) {
        warning(L"a window class test without a class in ConditionParam");
    }
    if (tests.empty()) {
        warning(L"a window condition without window bits never holds");
        return L"never (no window bits)";
    }
    std::wstring text;
    for (const std::wstring& test : tests) {
        text += (text.empty() ? L"" : L" or ") + test;
    }
    return text;
}

std::wstring LineChecker::instantTVCondition(const CmdInfo& record) {
    // ConditionMode is not applied here. condition() warns when mode 1 is set with only this
    // class.
    std::wstring text;
    const std::pair<DWORD, const wchar_t*> states[] = {
        {kNoInstantTVBit, L"there is no Rozuroz IV"},
        {kInstantTVInactiveBit, L"Rozuroz IV is not active"},
        {kInstantTVActiveBit, L"Rozuroz IV is active"}};
    for (const auto& state : states) {
        if (record.Condition & state.first) {
            text += (text.empty() ? L"" : L" or ") + std::wstring(state.second);
        }
    }
    if (text.empty()) {
        warning(L"a Rozuroz IV condition without state bits never holds");
        return L"never (no Rozuroz IV state bits)";
    }
    return text;
}

std::wstring LineChecker::condition(const CmdInfo& record) {
    // The warnings about mode and param come first, so they are raised even when no class bit is
    // set. Each class's text is joined with ", and ", while the helpers join the tests inside a
    // class with "or".
    const DWORD classes = record.Condition & kConditionClasses;
    if (record.ConditionMode != 0 && record.ConditionMode != kNegated) {
        warning(L"ConditionMode " + hex(record.ConditionMode) + L" means nothing (1 negates)");
    } else if (record.ConditionMode == kNegated &&
               !(classes & (kMediaConditionBit | kApplicationConditionBit))) {
        warning(L"ConditionMode 1 negates nothing here (only disc and window tests)");
    }
    // ConditionParam is a character array; a zero first character means it is empty.
    if (record.ConditionParam[0] != L'\0' && !(classes & kApplicationConditionBit)) {
        warning(L"ConditionParam is not used without a window condition");
    }
    if (classes == 0) {
        return L"always";
    }
    std::wstring text;
    if (classes & kMediaConditionBit) {
        text = mediaCondition(record);
    }
    if (classes & kApplicationConditionBit) {
        text += (text.empty() ? L"" : L", and ") + windowCondition(record);
    }
    if (classes & kInstantTVConditionBit) {
        text += (text.empty() ? L"" : L", and ") + instantTVCondition(record);
    }
    return text;
}

std::wstring LineChecker::runCommand(const CmdInfo& record) {
    // Each alternative becomes a clause joined by ", else ". Names are matched with exact letter
    // case, and any other name is described as looked up under App Paths.
    std::vector<Alternative> alternatives;
    if (!readAlternatives(record.CmdParam, alternatives)) {
        error(L"CmdParam has a quote without its closing quote: nothing is ever started");
        return L"start nothing (CmdParam unreadable)";
    }
    const bool instantTV = (record.Condition & kInstantTVConditionBit) != 0;
    // The service id is added only when both the Rozuroz IV class bit and its active bit are set.
    const bool serviceId = instantTV && (record.Condition & kInstantTVActiveBit);
    std::wstring text;
    for (const Alternative& alternative : alternatives) {
        const std::wstring& name = alternative.executable;
        std::wstring what;
        if (name.empty()) {
            error(L"a run command without a program: nothing is started");
            what = L"nothing";
        } else if (name == L"Startpad.exe" || name == L"Tunerdesk.exe") {
            what = name + L" from Zapper's folder";
        } else if (name == L"WinDVD.exe") {
            what = L"the DVD player WinDVD.exe, where its registry names it";
        } else if (name == L"Verdant.exe") {
            what = L"the power-saving utility Verdant.exe";
        } else {
            what = name + L" as registered under App Paths";
            // Reached only after the exact comparisons failed, so a match here means the name
            // differs only in letter case, as in "startpad.exe".
            if (::lstrcmpiW(name.c_str(), L"Startpad.exe") == 0 ||
                ::lstrcmpiW(name.c_str(), L"Tunerdesk.exe") == 0 ||
                ::lstrcmpiW(name.c_str(), L"WinDVD.exe") == 0 ||
                ::lstrcmpiW(name.c_str(), L"Verdant.exe") == 0) {
                warning(quoted(name) + L" differs in letter case from the name Zapper knows: it "
                                       L"is looked up under App Paths");
            } else if (contains(name, L"\\")) {
                warning(quoted(name) + L" is a path: Zapper looks its whole text up under App "
                                       L"Paths and does not find it");
            }
        }
        if (!alternative.arguments.empty()) {
            what += L" with " + quoted(alternative.arguments);
        }
        if (serviceId) {
            what += L" and the Rozuroz IV service id";
        }
        if (name == L"Tunerdesk.exe") {
            // The first word of the arguments. With no blank, find returns npos and substr takes
            // the whole text. Empty arguments give an empty option, which matches no accepted one.
            const std::wstring option =
                alternative.arguments.substr(0, alternative.arguments.find(L' '));
            bool known = false;
            for (const wchar_t* accepted : kTunerdeskOptions) {
                known = known || option == accepted;
            }
            if (!known) {
                warning(L"Tunerdesk.exe knows no option " + quoted(option) +
                        L" (it takes /Guide, /Navi, /Recorded, /Power or /tv)");
            }
        } else if (name == L"Startpad.exe" && !alternative.arguments.empty()) {
            warning(L"Startpad.exe ignores its arguments");
        }
        text += (text.empty() ? L"run " : L", else ") + what;
    }
    if (alternatives.size() > 1) {
        text += L" (the first installed)";
    }
    if (instantTV && !serviceId) {
        text += L" (Rozuroz IV search)";
    } else if (serviceId) {
        text += L", only while Rozuroz IV is active";
    }
    // Compared for equality, not as a bit: any extra bit in dwCmdType means this clause is not
    // added.
    if (record.dwCmdType == kRunWithoutActivation) {
        text += L", leaving Zapper behind";
    }
    return text;
}

std::wstring LineChecker::keyCommand(const CmdInfo& record) {
    // setCmdInfo takes a non-const pointer, so it gets a copy instead of the caller's const
    // record.
    CmdInfo copy = record;
    KeyCommand command;
    (void)command.setCmdInfo(&copy);
    const KeyCommand::KeyEntry* read = command.keys();

    // The key text's tokens, each beside the key code Zapper read from it.
    const std::wstring text = record.CmdParam;
    size_t entries = 0;
    size_t start = 0;
    bool cut = false;
    // The index runs one past the end, so the last token, which has no separator after it, is
    // handled too. Empty text skips the loop entirely.
    for (size_t i = 0; i <= text.size() && !text.empty(); ++i) {
        const bool end = i == text.size();
        if (!end && text[i] != L'&' && text[i] != L'|') {
            continue;
        }
        // For example, in "1B&" the trailing '&' leaves start at 3, which equals the size, so no
        // empty token is read. In "1B&&0D" the empty middle token is read.
        if (end && start == text.size()) {
            break; // the text ended in a separator
        }
        const std::wstring token = text.substr(start, i - start);
        start = i + 1;
        // Tokens after a cut, or beyond kMaxKeys, are only counted. This keeps read indexed below
        // kMaxKeys.
        if (cut || entries >= static_cast<size_t>(KeyCommand::kMaxKeys)) {
            ++entries;
            continue;
        }
        const std::uint16_t key = read[entries++].key;
        const std::wstring digits = trimBlanks(token);
        // A key that reads 0 is reported only as the end of the list, even when its text is also
        // not plain hex.
        if (key == 0) {
            error(L"key " + quoted(token) + L" reads as 0, which ends the key list: the keys " +
                  L"after it are never sent");
            cut = true;
        } else if (digits.empty() || !isPlainHex(digits)) {
            error(L"key " + quoted(token) + L" is not hexadecimal: Zapper reads " + hex(key));
        } else if (key > 0xFE) {
            warning(L"key " + quoted(token) + L" is no virtual-key code (0x01 to 0xFE)");
        }
    }
    if (entries > static_cast<size_t>(KeyCommand::kMaxKeys)) {
        error(L"the key text holds " + std::to_wstring(entries) + L" keys: Zapper reads the " +
              L"first " + std::to_wstring(KeyCommand::kMaxKeys) + L" only");
    }
    // A trailing '&' drops the last chord and is an error. A trailing '|' only draws a warning.
    if (!text.empty() && text.back() == L'&') {
        error(L"the key text ends in \"&\": Zapper drops its last chord");
    } else if (!text.empty() && text.back() == L'|') {
        warning(L"the key text ends in \"|\", which adds nothing");
    }

    const std::wstring keys = chordsText(command);
    if (keys.empty()) {
        warning(L"the key text sends no key");
        return L"send no key";
    }
    // Held keys are described as held as long as the button is down.
    if (record.dwCmdType & kHoldKeyBit) {
        return L"hold " + keys + L" down while the button is held";
    }
    return L"press " + keys;
}

std::wstring LineChecker::commands(const CmdInfo& record) {
    // Each command-class bit adds its own part, joined by "; ", so one record can run, send keys
    // and change brightness together.
    const DWORD type = record.dwCmdType;
    std::vector<std::wstring> parts;
    bool usesCmdParam = false;
    if (type & kRunCommandBit) {
        parts.push_back(runCommand(record));
        usesCmdParam = true;
    }
    if (type & kKeyCommandBit) {
        parts.push_back(keyCommand(record));
        usesCmdParam = true;
    }
    if (type & kHardCommandBit) {
        if (type & kBrightnessStepBit) {
            // The up bit counts only together with the step bit. Without it, the step goes down.
            parts.push_back((type & kBrightnessUpBit) ? L"brightness one step up"
                                                      : L"brightness one step down");
        } else {
            warning(L"a hardware command without the brightness bit 0x10 does nothing");
            parts.push_back(L"nothing (hardware command)");
        }
    }
    if (type & kOtherCommandBit) {
        // Exact equality: an other command with any further bit does nothing.
        if (type == kEjectDisc) {
            parts.push_back(L"eject the disc");
        } else {
            warning(L"an other command does something only as exactly 0x801 (eject)");
            parts.push_back(L"nothing (other command)");
        }
    }
    if (parts.empty()) {
        warning(L"dwCmdType " + hex(type) + L" builds no command");
        return L"nothing";
    }
    // A non-empty CmdParam is flagged only when no run or key command reads it.
    if (!usesCmdParam && record.CmdParam[0] != L'\0') {
        warning(L"CmdParam is not used by these commands");
    }
    std::wstring text;
    for (const std::wstring& part : parts) {
        text += (text.empty() ? L"" : L"; ") + part;
    }
    return text;
}

void LineChecker::checkRecord(size_t index, const CmdInfo& record) {
    const auto& raw = fields_.records[index];
    const std::wstring label = L"record " + std::to_wstring(index + 1) + L" ";
    for (size_t i = 0; i < kRecordFields; ++i) {
        if (i != kConditionParamField && i != kCmdParamField) {
            checkNumber(raw[i], label + kRecordFieldNames[i]);
        }
    }
    if (record.OSType & ~kOsConditionBit) {
        error(label + L"OSType has unknown bits " + hex(record.OSType & ~kOsConditionBit));
    }
    const DWORD classes = record.Condition & kConditionClasses;
    // Allowed Condition bits are the class bits plus the sub-tests of each class that is present.
    // With only the window class set, for example, a disc bit counts as unknown.
    DWORD conditionBits = kConditionClasses;
    conditionBits |= (classes & kMediaConditionBit) ? kMediaTests : 0;
    conditionBits |= (classes & kApplicationConditionBit) ? kWindowTests : 0;
    conditionBits |= (classes & kInstantTVConditionBit) ? kInstantTVTests : 0;
    if (record.Condition & ~conditionBits) {
        error(label + L"Condition has unknown bits " + hex(record.Condition & ~conditionBits));
    }
    const DWORD type = record.dwCmdType;
    DWORD typeBits = kCommandClasses;
    typeBits |= (type & kKeyCommandBit) ? kHoldKeyBit : 0;
    // Allowed dwCmdType bits grow the same way: hold only with a key command, step only with a
    // hardware command, and up only with step.
    typeBits |= (type & kHardCommandBit)
                    ? kBrightnessStepBit | ((type & kBrightnessStepBit) ? kBrightnessUpBit : 0)
                    : 0;
    // The low bit is accepted only for these two exact values, which commands() and runCommand()
    // test by equality.
    typeBits |= (type == kRunWithoutActivation || type == kEjectDisc) ? 0x1 : 0;
    if (type & ~typeBits) {
        error(label + L"dwCmdType has unknown bits " + hex(type & ~typeBits));
    }

    // Only the first record's condition decides; a later record's condition fields are
    // read by nothing but a run command's Rozuroz IV search.
    if (index == 0) {
        say(L"    when   " + condition(record));
    } else {
        // For a later record, a run command still reads the Rozuroz IV class bit and its active
        // bit. Any other condition field that is set draws the warning.
        const DWORD runReads =
            (type & kRunCommandBit) ? (kInstantTVConditionBit | kInstantTVActiveBit) : 0;
        if (record.OSType != 0 || record.ConditionMode != 0 || record.ConditionParam[0] != L'\0' ||
            (record.Condition & ~runReads) != 0) {
            warning(label + L"has condition fields, but only the first record's condition "
                            L"is ever tested");
        }
    }
    std::wstring text = L"    do     ";
    // A zero delay is left out of the text. Any other delay is shown before the commands.
    if (record.delay != 0) {
        text += L"after " + std::to_wstring(record.delay) + L" ms, ";
        if (record.delay >= kLongDelayMs) {
            warning(label + L"waits " + std::to_wstring(record.delay) +
                    L" ms, while Zapper handles no other button");
        }
    }
    say(text + commands(record));
}

std::unique_ptr<ButtonInfo> LineChecker::run(bool& contentsSelect) {
    // The line is still read when its type is not a string, so a wrong type adds this one error on
    // top of whatever the parse finds.
    if (value_.type != REG_SZ && value_.type != REG_EXPAND_SZ) {
        error(L"not a string value: Zapper reads its bytes as text");
    }
    const std::wstring line = valueText(value_);
    say(value_.name + L"  " + line);
    // The split runs first to fill fields_. When both the split and the parse fail, the split's
    // fault is the one reported, because its record index matches fields_.
    const LineVerdict split = splitButtonLine(line, fields_);
    // Set before the parse, so the caller gets it even for a dropped line. The match ignores
    // letter case.
    contentsSelect = ::lstrcmpiW(fields_.button[kNameField].c_str(), L"ContentsSelect") == 0;
    auto button = std::make_unique<ButtonInfo>();
    const LineVerdict verdict = readButtonLine(line, *button);
    if (verdict.fault != LineFault::none) {
        dropped(split.fault != LineFault::none ? split : verdict);
        return nullptr;
    }
    say(L"    button " + hex(button->usagePage, 4) + L"/" + hex(button->usage, 4) + L" code " +
        hex(button->buttonCode, 4) +
        (contentsSelect ? L" (skipped on machines listed in ConfigInfo.ini)" : L""));
    checkButton(*button);
    for (size_t i = 0; i < button->cmdInfoList.size(); ++i) {
        // Record indexes start at 0, and checkRecord describes the condition only for index 0.
        checkRecord(i, *button->cmdInfoList[i]);
    }
    return button;
}

// A first record whose condition always holds.
bool alwaysHolds(const CmdInfo& record) {
    // Only the class bits matter. Sub-test bits without a class do not make a condition.
    return (record.Condition & kConditionClasses) == 0;
}

bool sameCondition(const CmdInfo& a, const CmdInfo& b) {
    // Compares every condition field. ConditionParam must match with exact letter case.
    return a.OSType == b.OSType && a.Condition == b.Condition &&
           a.ConditionMode == b.ConditionMode &&
           std::wcscmp(a.ConditionParam, b.ConditionParam) == 0;
}

// The earlier lines of each button, for lines that can never run.
class Shadows {
public:
    void check(std::unique_ptr<ButtonInfo> line, const Value& value, bool contentsSelect,
               Section& section) {
        // The reference is taken before ownership moves into kept_. The heap object stays put, so
        // the reference and the pointers kept in lines_ remain valid.
        const ButtonInfo& button = *line;
        kept_.push_back(std::move(line));
        const auto id = std::make_tuple(button.usagePage, button.usage, button.buttonCode);
        // A kept line always has a record, because run() drops lines without one, so front() is
        // safe to call.
        const CmdInfo& first = *button.cmdInfoList.front();
        // Lines are grouped by page, usage and code. The first line for a button creates its empty
        // list here.
        std::vector<Earlier>& earlier = lines_[id];
        // Only the first records are compared, since only they decide. The first earlier line that
        // wins ends the search with one error.
        for (const Earlier& before : earlier) {
            if (alwaysHolds(*before.first)) {
                section.findings.push_back(
                    {Finding::Severity::error, value.where,
                     L"never runs: the earlier line " + before.name +
                         L" for the same button has no condition and always wins"});
                return;
            }
            if (sameCondition(*before.first, first)) {
                section.findings.push_back(
                    {Finding::Severity::error, value.where,
                     L"never runs: the earlier line " + before.name +
                         L" for the same button has the same condition and always wins"});
                return;
            }
        }
        // A line Zapper skips on listed machines shadows nothing there.
        if (!contentsSelect) {
            // A shadowed line returned above and was never added, so each finding names a line
            // that can itself run.
            earlier.push_back({value.name, &first});
        }
    }

private:
    struct Earlier {
        std::wstring name;
        const CmdInfo* first;
    };
    std::map<std::tuple<DWORD, DWORD, DWORD>, std::vector<Earlier>> lines_;
    std::vector<std::unique_ptr<ButtonInfo>> kept_; // the records `lines_` points to
};

// Names and data over Zapper's enumeration limits fail the whole load.
void checkValueLimits(const Value& value, Section& section) {
    // Compared in characters for names and in bytes for data, against the limits of 63 and 512.
    if (value.name.size() > kNameLimit) {
        section.findings.push_back({Finding::Severity::error, value.where,
                                    L"the value name has " + std::to_wstring(value.name.size()) +
                                        L" characters, over Zapper's limit of 63: Zapper does "
                                        L"not start"});
    }
    if (value.data.size() > kDataLimit) {
        section.findings.push_back(
            {Finding::Severity::error, value.where,
             L"the value holds " + std::to_wstring(value.data.size()) +
                 L" bytes, over Zapper's limit of 512 (a line of at most 255 characters): Zapper "
                 L"does not start"});
    }
}

// The key's own values, its subkeys' names and, with `recursive`, everything below them;
// the values of the subkeys named in `checkedElsewhere` are left to their lines.
void checkLimits(const Key& key, bool recursive, const std::vector<std::wstring>& checkedElsewhere,
                 Section& section) {
    for (const Value& value : key.values) {
        checkValueLimits(value, section);
    }
    // Subkey names are limited like value names. Subkeys are walked into only as the flags allow.
    for (const Key& subkey : key.subkeys) {
        if (subkey.name.size() > kNameLimit) {
            section.findings.push_back({Finding::Severity::error, subkey.where,
                                        L"the key name has " + std::to_wstring(subkey.name.size()) +
                                            L" characters, over Zapper's limit of 63: Zapper "
                                            L"does not start"});
        }
        bool elsewhere = false;
        for (const std::wstring& name : checkedElsewhere) {
            elsewhere = elsewhere || ::lstrcmpiW(name.c_str(), subkey.name.c_str()) == 0;
        }
        // Active sets' own values are checked line by line in checkTable, so here only their
        // nested subkeys are walked. Names are matched without regard to letter case.
        if (elsewhere) {
            for (const Key& nested : subkey.subkeys) {
                checkLimits(nested, recursive, {}, section);
            }
        } else if (recursive) {
            checkLimits(subkey, true, {}, section);
        }
    }
}

bool isSetSwitch(const Value& value) {
    // Any value whose name contains "Setting", with exact letter case, is a set switch.
    return value.name.find(L"Setting") != std::wstring::npos;
}

bool switchesOn(const Value& value) {
    // Only the first data byte is looked at. A REG_DWORD 1 is stored as 01 00 00 00 and is on,
    // while a REG_SZ "1" starts with 0x31 and is off.
    return isSetSwitch(value) && !value.data.empty() && value.data[0] == 1;
}

} // namespace

std::wstring describeKeys(const std::wstring& keyText) {
    CmdInfo record;
    // At most the capacity minus one characters are copied, so longer text is cut instead of
    // overrunning CmdParam.
    const size_t length = std::min(keyText.size(), kCmdParamChars - 1);
    std::wmemcpy(record.CmdParam, keyText.c_str(), length);
    KeyCommand command;
    (void)command.setCmdInfo(&record);
    return chordsText(command);
}

Section describeLine(const Value& value) {
    // One line on its own: no limit checks and no shadowing, which need the rest of the table.
    Section section;
    LineChecker checker(value, section);
    bool contentsSelect = false;
    (void)checker.run(contentsSelect);
    return section;
}

Report checkTable(const Key& root, Source source, const std::wstring& title,
                  const std::vector<Finding>& readFindings) {
    // Builds the heading section first, then one section per active set and per line, then one per
    // inactive set. The totals are counted last, over every section.
    Report report;
    Section heading;
    heading.text.push_back(title);
    heading.findings = readFindings;
    if (const Value* version = findValue(root, kCurrentVersion)) {
        heading.text.push_back(L"  CurrentVersion = " + valueText(*version));
    } else if (source == Source::machine) {
        heading.findings.push_back({Finding::Severity::warning, root.where,
                                    L"no \"CurrentVersion\": every start copies the master to "
                                    L"the user again"});
    }
    if (const Value* delay = findValue(root, kDelayAfterResume)) {
        const std::optional<DWORD> seconds = valueNumber(*delay);
        if (!seconds) {
            heading.findings.push_back({Finding::Severity::warning, delay->where,
                                        L"\"DelayAfterResume\" is not a 32-bit number: Zapper "
                                        L"does not wait"});
        } else {
            heading.text.push_back(L"  DelayAfterResume = " + std::to_wstring(*seconds) +
                                   L" s before a resume's wake-up button runs");
            // Widened to 64 bits before multiplying, so a large DWORD cannot wrap. For example, 10
            // s gives 10000 ms, which reaches kLongDelayMs.
            if (*seconds * 1000ull >= kLongDelayMs) {
                heading.findings.push_back({Finding::Severity::warning, delay->where,
                                            L"Zapper handles no button while it waits " +
                                                std::to_wstring(*seconds) + L" s after a resume"});
            }
        }
    }
    std::vector<const Value*> activeSets;
    for (const Value& value : root.values) {
        if (switchesOn(value)) {
            activeSets.push_back(&value);
        } else if (isSetSwitch(value) && findSubkey(root, value.name) && value.type != REG_DWORD) {
            heading.findings.push_back(
                {Finding::Severity::warning, value.where,
                 L"the set " + quoted(value.name) +
                     L" is not active: only the number 1 switches a set on"});
        }
    }
    // A file or master is copied whole by a user's first start; a user copy is read at its
    // root and active sets only. The active sets' lines are judged with the lines.
    std::vector<std::wstring> lineSets;
    for (const Value* sw : activeSets) {
        lineSets.push_back(sw->name);
    }
    // Limits are checked recursively except for the user source, where only the root and the
    // active sets are read.
    checkLimits(root, source != Source::user, lineSets, heading);
    if (source == Source::file) {
        for (size_t i = 1; i < activeSets.size(); ++i) {
            // Each adjacent pair out of order draws a warning, compared without regard to letter
            // case. "SettingB" followed by "SettingA", for example, is flagged at "SettingA".
            if (::lstrcmpiW(activeSets[i - 1]->name.c_str(), activeSets[i]->name.c_str()) > 0) {
                heading.findings.push_back(
                    {Finding::Severity::warning, activeSets[i]->where,
                     L"sets load in the order of their switches, which Windows keeps as written "
                     L"and Wine sorts by name: keep active sets in name order"});
            }
        }
    }
    report.sections.push_back(std::move(heading));

    Shadows shadows;
    for (const Value* sw : activeSets) {
        Section setHeading;
        const Key* set = findSubkey(root, sw->name);
        setHeading.text.push_back(L"");
        // A switch that is on with no subkey still gets a section. It is not counted in
        // activeSets.
        if (!set) {
            setHeading.text.push_back(L"Set " + sw->name + L" (active): no lines");
            setHeading.findings.push_back(
                {Finding::Severity::error, sw->where,
                 L"the active set " + quoted(sw->name) + L" has no subkey: Zapper does not start"});
            report.sections.push_back(std::move(setHeading));
            continue;
        }
        ++report.activeSets;
        setHeading.text.push_back(L"Set " + sw->name + L" (active): " +
                                  std::to_wstring(set->values.size()) + L" lines");
        report.sections.push_back(std::move(setHeading));
        for (const Value& value : set->values) {
            ++report.lines;
            Section section;
            checkValueLimits(value, section);
            LineChecker checker(value, section);
            bool contentsSelect = false;
            std::unique_ptr<ButtonInfo> button = checker.run(contentsSelect);
            if (button) {
                shadows.check(std::move(button), value, contentsSelect, section);
            }
            report.sections.push_back(std::move(section));
        }
    }
    for (const Key& set : root.subkeys) {
        const Value* sw = findValue(root, set.name);
        // Every subkey whose same-named value is missing or off is listed as inactive, whatever
        // its name.
        if (!sw || !switchesOn(*sw)) {
            Section inactive;
            inactive.text.push_back(L"");
            inactive.text.push_back(L"Set " + set.name + L" (not active): " +
                                    std::to_wstring(set.values.size()) + L" lines, not loaded");
            report.sections.push_back(std::move(inactive));
        }
    }
    for (const Section& section : report.sections) {
        for (const Finding& finding : section.findings) {
            (finding.severity == Finding::Severity::error ? report.errors : report.warnings)++;
        }
    }
    return report;
}

std::wstring formatReport(const Report& report, bool listing) {
    // With listing off, only the findings and the summary line are printed. The summary picks
    // singular or plural by count, as in "1 error, 2 warnings".
    std::wstring text;
    for (const Section& section : report.sections) {
        if (listing) {
            for (const std::wstring& line : section.text) {
                text += line + L"\n";
            }
        }
        for (const Finding& finding : section.findings) {
            text += finding.where + L": " +
                    (finding.severity == Finding::Severity::error ? L"error: " : L"warning: ") +
                    finding.message + L"\n";
        }
    }
    text += (listing ? L"\n" : L"") + std::to_wstring(report.lines) + L" lines in " +
            std::to_wstring(report.activeSets) +
            (report.activeSets == 1 ? L" active set: " : L" active sets: ") +
            std::to_wstring(report.errors) + (report.errors == 1 ? L" error, " : L" errors, ") +
            std::to_wstring(report.warnings) + (report.warnings == 1 ? L" warning" : L" warnings") +
            L"\n";
    return text;
}

} // namespace tablecheck
