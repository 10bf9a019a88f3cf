// How a run command finds the program of one alternative: its install test, rule by rule in
// order, each name compared exactly. The run command starts what the test finds; the table
// checker tells with the same test what a line starts on this machine.
#pragma once

#include "InstalledApps.h"

#include <windows.h>

#include <functional>
#include <string>

// The rule that found a program.
enum class ProgramRule {
    notInstalled, // no rule found it
    dvdPlayer,    // WinDVD.exe: one of the player's version keys opens
    verdant,      // Verdant.exe: the utility's key opens in the 64-bit registry view
    besideZapper, // Startpad.exe, Tunerdesk.exe: a path in Zapper's folder (the file need not
                  // exist)
    appPaths,     // a key of its name under App Paths opens
};

struct ProgramFound {
    ProgramRule rule = ProgramRule::notInstalled;
    // With besideZapper: the program's path in Zapper's folder. With appPaths, as the table
    // checker looks it up: the program the entry names by its full path, which is what the run
    // command starts (empty when the entry names none: then nothing is started).
    std::wstring path;
};

constexpr wchar_t kVerdantKey[] = L"SOFTWARE\\Kestrel\\verdant Utility";
// The player's version keys, tried oldest first: "SOFTWARE\Corel\DVD10" to "...\DVD15".
constexpr int kFirstDvdPlayerVersion = 10;
constexpr int kLastDvdPlayerVersion = 15;
std::wstring dvdPlayerKey(int version);

// Composes the path of a program in Zapper's folder; false when it cannot be composed.
using BesideZapper = std::function<bool(const wchar_t* fileName, std::wstring& path)>;

// The install test of `executable`, with `besideZapper` for the programs of Zapper's folder.
[[nodiscard]] ProgramFound findRunProgram(const std::wstring& executable,
                                          const BesideZapper& besideZapper);
