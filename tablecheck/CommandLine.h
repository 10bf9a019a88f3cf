// The checker's command line: what it is asked to do, on which table.
#pragma once

#include "TableCheck.h"

#include <string>
#include <vector>

namespace tablecheck {

enum class Action {
    check,   // list the table and report its faults
    explain, // why a button does what it does
    learn,   // listen to the remote control and explain each press
};

struct CommandLine {
    Action action = Action::check;
    Source source = Source::file;
    std::wstring tablePath;  // with Source::file
    std::wstring nsisPath;   // the installer's include to write, when asked for
    std::wstring wixPath;    // the package's registry rows to write, when asked for
    bool quiet = false;      // the findings and the summary without the listing
    std::wstring button;     // with Action::explain
    unsigned learnCount = 0; // with Action::learn: the presses to explain, 0 until Ctrl+C
};

// Reads the arguments after the program's name; false when they do not make one of the uses
// in kUsage.
[[nodiscard]] bool parseCommandLine(const std::vector<std::wstring>& arguments, CommandLine& line);

constexpr wchar_t kUsage[] =
    L"usage: tablecheck [--quiet] [--nsis INCLUDE.nsh] [--wix INCLUDE.wxi] TABLE.txt\n"
    L"       tablecheck [--quiet] --machine | --user\n"
    L"       tablecheck --explain BUTTON [--machine | --user | TABLE.txt]\n"
    L"       tablecheck --learn [--count N] [--machine | --user | TABLE.txt]\n"
    L"Shows each set and line of a button table as Zapper reads it and reports every line\n"
    L"Zapper would drop, misread or never run. TABLE.txt is a table file of the repository;\n"
    L"--machine checks the machine's master (HKLM\\SOFTWARE\\KESTREL\\Zapper), --user the\n"
    L"table Zapper loads: the current user's copy, or the master while the machine's policy\n"
    L"MachineTableOnly holds. --quiet leaves out the listing. --nsis writes the table's registry\n"
    L"writes for the installer, --wix its registry rows for the package, only when no error was\n"
    L"found. Exit code: 0 no error, 1 errors, 2 the table could not be read.\n"
    L"--explain lists every line of the table (the one Zapper loads, unless another is named)\n"
    L"that has BUTTON, PAGE:USAGE:CODE in hexadecimal (FFBC:88:0D) or a line's name, in the\n"
    L"order Zapper walks them: the one that runs now and why each other one does not. Exit\n"
    L"code: 0 a line runs, 1 none does or Zapper does not start with the table, 2 the table\n"
    L"could not be read. --learn explains each button of the remote control as it is pressed,\n"
    L"beside a running Zapper, with a draft line for a button without one; it ends after N\n"
    L"presses or with Ctrl+C.\n";

} // namespace tablecheck
