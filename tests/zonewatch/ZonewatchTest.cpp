// Zonewatch as a process: the region from the tool's exit code, the key missing or not
// writable, the tool's command line, and Startpad reading what Zonewatch wrote.
#include "KeyboardRecorder.h"
#include "LauncherMachine.h"
#include "RecorderLog.h"
#include "UniqueHandle.h"
#include "ZonewatchRun.h"

#include <windows.h>
#include <aclapi.h>

using namespace testing_support;

namespace {

constexpr REGSAM kView = kZapperKeyView;
// Exit code Zonewatch returns when it cannot write the value; both the read-only case and the
// missing-key case expect it.
constexpr DWORD kNotWritten = 0xFFFFFFFF;
constexpr DWORD kTimeoutMs = kZonewatchRunMs;

// Wraps the path in double quotes. This gives the form a quoted command line starts with, as the
// tests compare against it.
std::wstring quoted(const std::filesystem::path& path) {
    return L"\"" + path.wstring() + L"\"";
}

// Gives the key a protected access list that lets everyone read it and nobody change it, or
// back the one it inherits. The owner may always change the list itself.
void makeReadOnly(bool readOnly) {
    // Opening with WRITE_DAC alone is enough to replace the access list. That is why the key can
    // be reopened here to undo its own read-only list.
    UniqueRegKey key;
    ASSERT_EQ(ERROR_SUCCESS,
              ::RegOpenKeyExW(HKEY_LOCAL_MACHINE, kZapperKey, 0, WRITE_DAC | kView, key.put()));
    PACL list = nullptr;
    if (readOnly) {
        EXPLICIT_ACCESSW readers = {};
        readers.grfAccessPermissions = KEY_READ;
        readers.grfAccessMode = SET_ACCESS;
        readers.grfInheritance = NO_INHERITANCE;
        readers.Trustee.TrusteeForm = TRUSTEE_IS_NAME;
        readers.Trustee.ptstrName = const_cast<wchar_t*>(L"EVERYONE");
        // SetEntriesInAclW builds a new list holding only this entry, because no old list is
        // given; the call allocates it.
        ASSERT_EQ(static_cast<DWORD>(ERROR_SUCCESS),
                  ::SetEntriesInAclW(1, &readers, nullptr, &list));
    }
    const DWORD result = ::SetSecurityInfo(key.get(), SE_REGISTRY_KEY,
                                           DACL_SECURITY_INFORMATION |
                                               (readOnly ? PROTECTED_DACL_SECURITY_INFORMATION
                                                         : UNPROTECTED_DACL_SECURITY_INFORMATION),
                                           nullptr, nullptr, list, nullptr);
    // Freed before the result is asserted. A failing ASSERT_EQ returns at once, so freeing after
    // it would skip LocalFree.
    if (list) {
        ::LocalFree(list);
    }
    ASSERT_EQ(static_cast<DWORD>(ERROR_SUCCESS), result);
}

class ZonewatchTest : public ZonewatchRun {
protected:
    // The access list is restored before the base TearDown runs. While the key is read-only,
    // clean() cannot open it with KEY_SET_VALUE, so it could not remove the values.
    void TearDown() override {
        if (readOnly_) {
            makeReadOnly(false);
        }
        ZonewatchRun::TearDown();
    }

    // True only between makeReadOnly(true) and makeReadOnly(false). A test that fails in between
    // still gets its key restored in TearDown.
    bool readOnly_ = false;
};

} // namespace

TEST_F(ZonewatchTest, TheToolsExitCodeBecomesTheRegion) {
    struct Case {
        const char* what;
        DWORD exitCode;
        DWORD delayMs;
        wchar_t region;
    };
    // Each case gives a trace label, the recorder's exit code, its delay before exiting, and the
    // region expected. 0x00010041 keeps only its low 16 bits, 0x41, which is 'A'. Both 0 and 1002
    // give the digit '0'. The 700 ms delay makes Zonewatch poll several times first.
    const Case cases[] = {
        {"J", 0x4A, 0, L'J'},
        {"only the low 16 bits count", 0x00010041, 0, L'A'},
        {"all bits set", 0xFFFFFFFF, 0, static_cast<wchar_t>(0xFFFF)},
        {"no region: 0", 0, 0, L'0'},
        {"no region: 1002", 1002, 0, L'0'},
        {"a tool that takes a few polls", 0x55, 700, L'U'},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        setRecorderExitCode(tool_, c.exitCode);
        setRecorderDelay(tool_, c.delayMs);
        // Zonewatch exits with 0 in every case, including the ones where no region is reported.
        EXPECT_EQ(std::optional<DWORD>(0), run());
        const auto value = readRegion();
        EXPECT_TRUE(value.has_value());
        if (value) {
            EXPECT_EQ(static_cast<DWORD>(REG_SZ), value->type);
            // Compared as all 260 bytes. Anything after the character must be zero, not just the
            // character itself.
            EXPECT_EQ(regionData(c.region), value->data);
        }

        const auto records = recorderRecords(tool_);
        EXPECT_EQ(1u, records.size());
        // Skips the command-line checks when the count is wrong, so records[0] is never read from
        // an empty vector.
        if (records.size() != 1) {
            continue;
        }
        EXPECT_EQ(quoted(tool_) + L" /region", records[0].commandLine);
        EXPECT_EQ(L"/region", records[0].arguments);
        // Started hidden: the tool has nothing to show.
        EXPECT_NE(0u, records[0].startupFlags & STARTF_USESHOWWINDOW);
        EXPECT_EQ(SW_HIDE, records[0].showWindow);
    }
    // run() clears Zonewatch's log before each case, so after the loop the log holds only the last
    // case. That case's exit code 0x55 is logged as "U", once.
    EXPECT_EQ(1u, zonewatch_.count("Region code [U]"));
}

TEST_F(ZonewatchTest, WithoutTheToolTheDigitZeroIsWritten) {
    // Without the recorder, Zonewatch cannot start the tool. It still exits with 0 and writes '0'.
    std::filesystem::remove(tool_);
    EXPECT_EQ(std::optional<DWORD>(0), run());
    // value_or gives empty data when the value is missing. The comparison then fails instead of
    // throwing.
    EXPECT_EQ(regionData(L'0'), readRegion().value_or(RegionValue{}).data);
    EXPECT_EQ(1u, zonewatch_.count("DMI CHeck Condition Failed!!"));
}

TEST_F(ZonewatchTest, AKeyMissingOrNotWritableIsLeftAsItWas) {
    setRecorderExitCode(tool_, 0x4A);

    // The key first holds "X", so it can be seen that a refused write leaves the old value in
    // place.
    reg::setString(HKEY_LOCAL_MACHINE, kZapperKey, L"Region", L"X", kView);
    makeReadOnly(true);
    readOnly_ = true;
    EXPECT_EQ(std::optional<DWORD>(kNotWritten), run());
    EXPECT_EQ(L"X", reg::getString(HKEY_LOCAL_MACHINE, kZapperKey, L"Region", kView).value_or(L""));
    EXPECT_EQ((std::vector<std::string>{"Error Code: 0x80004005", "SetSpecialRegValue failed"}),
              zonewatch_.messages("ERR"));
    // Restored before the key is deleted, because deleteTree would otherwise meet a key that
    // everyone may only read.
    makeReadOnly(false);
    readOnly_ = false;

    // Second half: no key at all. The keyExists check below shows that Zonewatch only opens the
    // key and never creates it.
    reg::deleteTree(HKEY_LOCAL_MACHINE, kZapperKey, kView);
    EXPECT_EQ(std::optional<DWORD>(kNotWritten), run());
    EXPECT_FALSE(reg::keyExists(HKEY_LOCAL_MACHINE, kZapperKey, kView)) << "opened, never created";
    EXPECT_EQ(1u, zonewatch_.count("SetSpecialRegValue failed"));
}

// The tool below a folder with blanks, and a decoy where the unquoted command line would find
// a program: root\Kestrel.exe for root\Kestrel Tools\FwQuery.exe.
TEST_F(ZonewatchTest, TheToolsPathIsQuotedSoThatNoOtherProgramStartsInItsPlace) {
    // Moves Zonewatch and its folder below a folder whose name holds a blank. That blank is what
    // makes an unquoted command line ambiguous.
    zonewatch_.moveTo(L"Kestrel Tools");
    const auto tool = zonewatch_.folder() / L"FwQuery.exe";
    const auto decoy = zonewatch_.root().path() / L"Kestrel.exe";
    ASSERT_TRUE(placeRecorder(tool));
    ASSERT_TRUE(placeRecorder(decoy));
    setRecorderExitCode(tool, 0x4A);

    // The decoy is where the system looks first for the unquoted command line.
    std::wstring unquoted = tool.wstring() + L" /region";
    // Starting the unquoted line by hand first proves this system really picks the decoy. Without
    // that step, the later checks could pass whether or not Zonewatch quotes the path.
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started = {};
    ASSERT_TRUE(::CreateProcessW(nullptr, unquoted.data(), nullptr, nullptr, FALSE, 0, nullptr,
                                 nullptr, &startup, &started));
    // Both handles are owned here, so they are closed even when a later ASSERT returns early.
    const UniqueHandle process(started.hProcess);
    const UniqueHandle thread(started.hThread);
    ASSERT_EQ(static_cast<DWORD>(WAIT_OBJECT_0), ::WaitForSingleObject(process.get(), kTimeoutMs));
    ASSERT_EQ(1u, recorderRecords(decoy).size());
    ASSERT_TRUE(recorderRecords(tool).empty());

    EXPECT_EQ(std::optional<DWORD>(0), zonewatch_.run(L"", kTimeoutMs));
    // The decoy's count stays at 1: only the start by hand reached it, not Zonewatch's run.
    EXPECT_EQ(1u, recorderRecords(decoy).size());
    const auto records = recorderRecords(tool);
    ASSERT_EQ(1u, records.size());
    EXPECT_EQ(quoted(tool) + L" /region", records[0].commandLine);
    EXPECT_EQ(regionData(L'J'), readRegion().value_or(RegionValue{}).data);
}

// The command line holds at most 259 characters: one more is refused whole, not cut.
TEST_F(ZonewatchTest, ACommandLineOverItsLimitIsRefusedAndTheDefaultWritten) {
    constexpr size_t kLimit = 259;
    // root\FOLDER\FwQuery.exe quoted, a blank and "/region": all but FOLDER.
    const size_t fixed = zonewatch_.root().path().wstring().size() +
                         std::wstring(L"\\\\FwQuery.exe\"\" /region").size();
    // Two runs. At exactly 259 characters (a folder of 'a's) the tool starts and writes 'J'. At
    // 260 (a folder of 'b's) the line is refused and '0' is written. Different letters give each
    // run a folder of its own.
    for (const size_t length : {kLimit, kLimit + 1}) {
        SCOPED_TRACE(length);
        zonewatch_.moveTo(std::wstring(length - fixed, length == kLimit ? L'a' : L'b'));
        const auto tool = zonewatch_.folder() / L"FwQuery.exe";
        // Checks the arithmetic above: the folder name's length is length minus fixed, so the
        // quoted path plus " /region" comes to exactly length.
        ASSERT_EQ(length, quoted(tool).size() + std::wstring(L" /region").size());
        ASSERT_TRUE(placeRecorder(tool));
        setRecorderExitCode(tool, 0x4A);

        EXPECT_EQ(std::optional<DWORD>(0), zonewatch_.run(L"", kTimeoutMs));
        const bool started = length <= kLimit;
        EXPECT_EQ(started ? 1u : 0u, recorderRecords(tool).size());
        EXPECT_EQ(regionData(started ? L'J' : L'0'), readRegion().value_or(RegionValue{}).data);
        // Only the refused line logs an ERR message. A started tool leaves none.
        EXPECT_EQ(started ? 0u : 1u, zonewatch_.messages("ERR").size());
    }
}

TEST_F(ZonewatchTest, StartpadReadsWhatZonewatchWrote) {
    LauncherMachine machine;
    reg::setString(HKEY_LOCAL_MACHINE, kZapperKey, L"Other", L"kept", kView);
    ProgramInstall startpad(L"Startpad.exe");
    const auto tilehop = startpad.folder() / L"Tilehop.exe";
    ASSERT_TRUE(placeRecorder(tilehop));
    KeyboardRecorder keyboard;
    ASSERT_TRUE(keyboard.installed());

    // "N": the Windows key, no hand-off.
    setRecorderExitCode(tool_, 'N');
    ASSERT_EQ(std::optional<DWORD>(0), run());
    EXPECT_EQ(std::optional<DWORD>(0), startpad.run());
    // Waits for two recorded key events from the one key Startpad sends, the press and the
    // release.
    keyboard.waitForCount(2, 5000);
    EXPECT_EQ("5Cv 5C^", describe(keyboard.keys()));
    EXPECT_TRUE(recorderRecords(tilehop).empty());
    EXPECT_EQ(1u, startpad.count("region is:N"));

    // No region reported: "0", like any region but J and N.
    keyboard.clear();
    setRecorderExitCode(tool_, 0);
    ASSERT_EQ(std::optional<DWORD>(0), run());
    EXPECT_EQ(std::optional<DWORD>(0), startpad.run());
    EXPECT_EQ("", describe(keyboard.keys()));
    // With no key sent, Startpad hands off to Tilehop instead, once.
    EXPECT_EQ(1u, recorderRecords(tilehop).size());
    EXPECT_EQ(1u, startpad.count("region is:0"));
}
