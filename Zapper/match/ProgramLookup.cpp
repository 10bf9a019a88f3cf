/*
 * Runs the install test for one executable name: fixed rules for four known names, then the App
 * Paths key for any name. Each registry test only checks whether a key opens.
 */
#include "ProgramLookup.h"

#include "TableRules.h"
#include "UniqueHandle.h"

#include <cwchar>

namespace {

bool keyOpens(const std::wstring& path, REGSAM access) {
    UniqueRegKey key;
    return ::RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, access, key.put()) == ERROR_SUCCESS;
}

} // namespace

std::wstring dvdPlayerKey(int version) {
    wchar_t path[64] = {};
    // Example: version 12 gives "SOFTWARE\Corel\DVD12".
    _snwprintf(path, 63, L"%s%d", L"SOFTWARE\\Corel\\DVD", version);
    return path;
}

ProgramFound findRunProgram(const std::wstring& executable, const BesideZapper& besideZapper) {
    ProgramFound found;
    // A rule that does not apply, or whose test fails, passes the name on to the next.
    if (executable == kDvdPlayerProgram) {
        // When no version key opens, the name still reaches the App Paths test below.
        for (int version = kFirstDvdPlayerVersion; version <= kLastDvdPlayerVersion; ++version) {
            if (keyOpens(dvdPlayerKey(version), KEY_READ)) {
                found.rule = ProgramRule::dvdPlayer;
                return found;
            }
        }
    }
    if (executable == kVerdantProgram && keyOpens(kVerdantKey, KEY_READ | KEY_WOW64_64KEY)) {
        found.rule = ProgramRule::verdant;
        return found;
    }
    if ((executable == kStartpadProgram || executable == kTunerdeskProgram) &&
        besideZapper(executable.c_str(), found.path)) {
        found.rule = ProgramRule::besideZapper;
        return found;
    }
    // Clearing drops any path besideZapper wrote before returning false, so an appPaths result
    // carries no path here.
    found.path.clear();
    if (keyOpens(std::wstring(kAppPathsKey) + L"\\" + executable, KEY_READ)) {
        found.rule = ProgramRule::appPaths;
    }
    return found;
}
