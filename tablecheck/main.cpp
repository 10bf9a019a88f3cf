// tablecheck: shows a button table as Zapper will read it and finds the lines Zapper would
// drop, misread or never run. See usage below; exit code 0 when no error was found, 1 when
// one was, 2 when the table could not be read at all.
#include "Explain.h"
#include "Learn.h"
#include "LibrarySearch.h"
#include "NsisInclude.h"
#include "RegistryTable.h"
#include "SysBridgeHelper.h"
#include "TableCheck.h"
#include "TextFile.h"

#include <cwchar>
#include <string>
#include <vector>

namespace {

enum ExitCode : int { kClean = 0, kFaults = 1, kUnusable = 2 };

constexpr wchar_t kUsage[] =
    L"usage: tablecheck [--quiet] [--nsis INCLUDE.nsh] TABLE.txt\n"
    L"       tablecheck [--quiet] --machine | --user\n"
    L"       tablecheck --explain BUTTON [--machine | --user | TABLE.txt]\n"
    L"       tablecheck --learn [--count N] [--machine | --user | TABLE.txt]\n"
    L"Shows each set and line of a button table as Zapper reads it and reports every line\n"
    L"Zapper would drop, misread or never run. TABLE.txt is a table file of the repository;\n"
    L"--machine checks the machine's master (HKLM\\SOFTWARE\\KESTREL\\Zapper), --user the\n"
    L"current user's copy. --quiet leaves out the listing. --nsis writes the table's registry\n"
    L"writes for the installer, only when no error was found. Exit code: 0 no error, 1 errors,\n"
    L"2 the table could not be read.\n"
    L"--explain lists every line of the table (the user's copy unless another is named) that\n"
    L"has BUTTON, PAGE:USAGE:CODE in hexadecimal (FFBC:88:0D) or a line's name, in the order\n"
    L"Zapper walks them: the one that runs now and why each other one does not. Exit code: 0 a\n"
    L"line runs, 1 none does, 2 the table could not be read. --learn explains each button of\n"
    L"the remote control as it is pressed, beside a running Zapper, with a draft line for a\n"
    L"button without one; it ends after N presses or with Ctrl+C.\n";

constexpr wchar_t kNsisMacro[] = L"KESTREL_WRITE_BUTTON_TABLE";

// Console text goes out as UTF-16 to a console and as UTF-8 anywhere else (a pipe, a file).
void write(HANDLE output, const std::wstring& text) {
    DWORD mode = 0;
    DWORD written = 0;
    if (::GetConsoleMode(output, &mode)) {
        ::WriteConsoleW(output, text.c_str(), static_cast<DWORD>(text.size()), &written, nullptr);
        return;
    }
    const std::string utf8 = tablecheck::toUtf8(text);
    ::WriteFile(output, utf8.data(), static_cast<DWORD>(utf8.size()), &written, nullptr);
}

void out(const std::wstring& text) {
    write(::GetStdHandle(STD_OUTPUT_HANDLE), text);
}

void err(const std::wstring& text) {
    write(::GetStdHandle(STD_ERROR_HANDLE), text);
}

// For a user's copy: whether Zapper's next start copies the master over it.
std::wstring refreshNote(const tablecheck::Key& userRoot) {
    tablecheck::Key machine;
    std::wstring problem;
    if (!tablecheck::readRegistryTable(HKEY_LOCAL_MACHINE, L"HKLM", kZapperRoot, machine,
                                       problem)) {
        return L"  (no machine master: " + problem + L")";
    }
    return tablecheck::refreshNote(machine, userRoot);
}

// --explain and --learn on the table read.
int explainOrLearn(const tablecheck::Key& root, const std::wstring& title,
                   const std::wstring& button, unsigned learnCount) {
    if (button.empty()) {
        out(title + L"\n");
        std::wstring problem;
        if (!tablecheck::learnButtons(root, learnCount, out, problem)) {
            err(L"tablecheck: " + problem + L"\n");
            return kUnusable;
        }
        return kClean;
    }
    tablecheck::ButtonId id;
    if (!tablecheck::parseButtonId(button, id) && !tablecheck::findButtonNamed(root, button, id)) {
        err(L"tablecheck: " + button +
            L" is neither PAGE:USAGE:CODE in hexadecimal nor the name of a line of the table\n");
        return kUnusable;
    }
    SysBridgeHelper bridge;
    const tablecheck::Explanation explanation = tablecheck::explainButton(root, id, false, bridge);
    out(L"Button " + tablecheck::buttonIdText(id) + L", pressed, in " + title +
        L"\nThe lines that have it, in the order Zapper walks them, as the machine is now:\n" +
        explanation.text);
    return explanation.lineRuns ? kClean : kFaults;
}

} // namespace

int wmain(int argc, wchar_t** argv) {
    restrictLibrarySearch();
    bool quiet = false;
    std::wstring nsisPath;
    std::wstring tablePath;
    enum class Mode { none, file, machine, user } mode = Mode::none;
    std::wstring explainButtonText;
    bool learn = false;
    unsigned learnCount = 0;
    for (int i = 1; i < argc; ++i) {
        const std::wstring argument = argv[i];
        if (argument == L"--explain" && i + 1 < argc && explainButtonText.empty() && !learn) {
            explainButtonText = argv[++i];
        } else if (argument == L"--learn" && explainButtonText.empty()) {
            learn = true;
        } else if (argument == L"--count" && i + 1 < argc && learnCount == 0) {
            learnCount = static_cast<unsigned>(std::wcstoul(argv[++i], nullptr, 10));
            if (learnCount == 0) {
                err(kUsage);
                return kUnusable;
            }
        } else if (argument == L"--quiet") {
            quiet = true;
        } else if (argument == L"--nsis" && i + 1 < argc) {
            nsisPath = argv[++i];
        } else if ((argument == L"--machine" || argument == L"--user") && mode == Mode::none) {
            mode = argument == L"--machine" ? Mode::machine : Mode::user;
        } else if (!argument.empty() && argument[0] != L'-' && mode == Mode::none) {
            mode = Mode::file;
            tablePath = argument;
        } else {
            err(kUsage);
            return kUnusable;
        }
    }
    const bool explaining = learn || !explainButtonText.empty();
    if (explaining && mode == Mode::none) {
        mode = Mode::user; // the table Zapper loads
    }
    if (mode == Mode::none || (!nsisPath.empty() && mode != Mode::file) ||
        (explaining && (!nsisPath.empty() || quiet)) || (learnCount != 0 && !learn)) {
        err(kUsage);
        return kUnusable;
    }
    if (!nsisPath.empty()) {
        ::DeleteFileW(nsisPath.c_str()); // a failed check leaves no include behind
    }

    tablecheck::Key root;
    std::vector<tablecheck::Finding> readFindings;
    std::wstring title;
    tablecheck::Source source = tablecheck::Source::file;
    if (mode == Mode::file) {
        std::wstring text;
        if (!tablecheck::readTextFile(tablePath, text)) {
            err(L"tablecheck: " + tablePath + L": cannot be read as UTF-8 text\n");
            return kUnusable;
        }
        root.name = kZapperRoot;
        root.where = tablePath;
        tablecheck::readTableText(text, tablePath, root, readFindings);
        title = L"Button table " + tablePath + L", as the installer writes it below HKLM\\" +
                std::wstring(kZapperRoot);
    } else {
        const bool machine = mode == Mode::machine;
        source = machine ? tablecheck::Source::machine : tablecheck::Source::user;
        std::wstring problem;
        if (!tablecheck::readRegistryTable(machine ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER,
                                           machine ? L"HKLM" : L"HKCU", kZapperRoot, root,
                                           problem)) {
            err(L"tablecheck: " + problem + L"\n");
            return kUnusable;
        }
        title = machine ? L"Machine master " + root.where + L", as a user's first start copies it"
                        : L"User copy " + root.where + L", as Zapper loads it";
        if (!machine) {
            title += L"\n" + refreshNote(root);
        }
    }

    if (explaining) {
        return explainOrLearn(root, title, explainButtonText, learnCount);
    }

    const tablecheck::Report report = tablecheck::checkTable(root, source, title, readFindings);
    out(tablecheck::formatReport(report, !quiet));
    if (report.errors > 0) {
        return kFaults;
    }
    if (!nsisPath.empty()) {
        const std::vector<tablecheck::Finding> refused = tablecheck::nsisFindings(root);
        for (const tablecheck::Finding& finding : refused) {
            err(finding.where + L": error: " + finding.message + L"\n");
        }
        if (!refused.empty()) {
            return kFaults;
        }
    }
    if (!nsisPath.empty() && !tablecheck::writeTextFile(
                                 nsisPath, tablecheck::nsisInclude(root, kNsisMacro, tablePath))) {
        err(L"tablecheck: " + nsisPath + L": cannot be written\n");
        return kUnusable;
    }
    return kClean;
}
