// The table checker's installer include as the installer's compiler takes it: IncludeProbe.exe,
// built from IncludeTable.txt through tablecheck's include, writes the table below a key of its
// own, and every name and text reads back exactly as the table file has it.
#include "TestSupport.h"

#include <gtest/gtest.h>

using namespace testing_support;

namespace {

constexpr REGSAM k32 = KEY_WOW64_32KEY;
constexpr wchar_t kProbeKey[] = L"SOFTWARE\\KestrelIncludeProbe";
constexpr wchar_t kSetKey[] = L"SOFTWARE\\KestrelIncludeProbe\\Probe$Setting";

} // namespace

TEST(InstallerInclude, EveryNameAndTextIsWrittenAsTheTableHasIt) {
    reg::deleteTree(HKEY_LOCAL_MACHINE, kProbeKey, k32);
    ASSERT_EQ(0u, runProgram(windowsPath(INCLUDE_PROBE), L"/S").value_or(99));

    EXPECT_EQ(1u, reg::getDword(HKEY_LOCAL_MACHINE, kProbeKey, L"Probe$Setting", k32).value_or(0));
    const std::pair<const wchar_t*, const wchar_t*> lines[] = {
        {L"Line001",
         L"Dollars,8D,FFBC,88,0,0,0,0,,0,100,Probe.exe $$ $0 $INSTDIR $(Name) $R0 $ {$"},
        {L"Line002", L"Marks,8E,FFBC,88,0,0,0,0,,0,100,Probe.exe ;# \\a\\ b\\"},
        {L"Line003", L"Quotes,8F,FFBC,88,0,0,0,0,,0,100,Probe.exe a\"b $\"c"},
        {L"Line004", L"Wide,90,FFBC,88,0,0,0,0,,0,100,Prob\u00E9.exe \u65E5\u672C"},
    };
    for (const auto& [name, text] : lines) {
        SCOPED_TRACE(std::filesystem::path(name).string());
        EXPECT_EQ(std::wstring(text),
                  reg::getString(HKEY_LOCAL_MACHINE, kSetKey, name, k32).value_or(L"(missing)"));
    }
    reg::deleteTree(HKEY_LOCAL_MACHINE, kProbeKey, k32);
}
