// The programs' library search (LibrarySearch.h) in this process, against copies of a library
// under names of their own: before the call a library loaded by name is found in the current
// folder and in a PATH folder; after it, neither is, and one beside the program still is. A
// program of its own: the search stays restricted for the rest of the process.
#include "LibrarySearch.h"
#include "TestSupport.h"
#include "UniqueHandle.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

using namespace testing_support;

namespace {

bool loads(const wchar_t* name) {
    return UniqueModule(::LoadLibraryW(name)).valid();
}

} // namespace

TEST(LibrarySearch, CurrentFolderAndPathLeaveTheSearch) {
    TempFolder current;
    TempFolder onPath;
    const std::filesystem::path beside = programFolder() / L"ProbeBeside.dll";
    ASSERT_TRUE(copyInto(binPath(L"SysBridge.dll"), current.path() / L"ProbeCurrent.dll"));
    ASSERT_TRUE(copyInto(binPath(L"SysBridge.dll"), onPath.path() / L"ProbePath.dll"));
    ASSERT_TRUE(copyInto(binPath(L"SysBridge.dll"), beside));

    wchar_t oldFolder[MAX_PATH] = {};
    ASSERT_GT(::GetCurrentDirectoryW(MAX_PATH, oldFolder), 0u);
    wchar_t oldPath[32767] = {};
    const DWORD oldPathLength = ::GetEnvironmentVariableW(L"PATH", oldPath, 32767);
    ASSERT_TRUE(::SetCurrentDirectoryW(current.path().c_str()));
    ASSERT_TRUE(
        ::SetEnvironmentVariableW(L"PATH", (onPath.path().wstring() + L";" + oldPath).c_str()));

    EXPECT_TRUE(loads(L"ProbeCurrent.dll"));
    EXPECT_TRUE(loads(L"ProbePath.dll"));
    restrictLibrarySearch();
    EXPECT_FALSE(loads(L"ProbeCurrent.dll"));
    EXPECT_FALSE(loads(L"ProbePath.dll"));
    EXPECT_TRUE(loads(L"ProbeBeside.dll"));

    ::SetEnvironmentVariableW(L"PATH", oldPathLength > 0 ? oldPath : nullptr);
    ::SetCurrentDirectoryW(oldFolder);
    std::error_code ignored;
    std::filesystem::remove(beside, ignored);
    std::filesystem::remove(programFolder() / L"SysBridge.calls.txt", ignored);
}
