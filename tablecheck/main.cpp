// tablecheck: shows a button table as Zapper will read it and finds the lines Zapper would
// drop, misread or never run. See usage below; exit code 0 when no error was found, 1 when
// one was, 2 when the table could not be read at all.
#include "CommandLine.h"
#include "Explain.h"
#include "Learn.h"
#include "LibrarySearch.h"
#include "NsisInclude.h"
#include "RegistryTable.h"
#include "TableCheck.h"
#include "TableChoice.h"
#include "TablePolicy.h"
#include "TextFile.h"
#include "WixInclude.h"

#include <string>
#include <vector>

namespace {

// kUnusable is returned not only when the table cannot be read but also for an unparsable command
// line, a button that matches nothing, a failed learn, and an include that cannot be built or
// written.
enum ExitCode : int { kClean = 0, kFaults = 1, kUnusable = 2 };

// Handed to nsisInclude as the macro name of the include that wmain writes to line.nsisPath.
constexpr wchar_t kNsisMacro[] = L"KESTREL_WRITE_BUTTON_TABLE";

// Console text goes out as UTF-16 to a console and as UTF-8 anywhere else (a pipe, a file).
void write(HANDLE output, const std::wstring& text) {
    // GetConsoleMode succeeds only for a console handle, so its result alone picks between the two
    // writes.
    DWORD mode = 0;
    DWORD written = 0;
    if (::GetConsoleMode(output, &mode)) {
        ::WriteConsoleW(output, text.c_str(), static_cast<DWORD>(text.size()), &written, nullptr);
        return;
    }
    // WriteFile counts bytes, so the length passed is the UTF-8 string's, not the wide text's.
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
    // The machine master is read the same way the machine table is read below; when it cannot be
    // read, the note reports why instead of comparing.
    tablecheck::Key machine;
    std::wstring problem;
    if (!tablecheck::readRegistryTable(HKEY_LOCAL_MACHINE, L"HKLM", kZapperRoot, machine,
                                       problem)) {
        return L"  (no machine master: " + problem + L")";
    }
    return tablecheck::refreshNote(machine, userRoot);
}

// --explain and --learn on the table read.
int explainOrLearn(const tablecheck::Key& root, const tablecheck::CommandLine& line,
                   const std::wstring& title) {
    const tablecheck::Source source = line.source;
    const std::wstring& button = line.button;
    if (line.action == tablecheck::Action::learn) {
        // A table that Zapper refuses at its start explains every press alike: nothing runs.
        const std::vector<tablecheck::Finding> refusals = tablecheck::startupRefusals(root, source);
        if (!refusals.empty()) {
            out(title + L"\n" + tablecheck::refusalText(refusals));
            return kFaults;
        }
        out(title + L"\n");
        std::wstring problem;
        // out is passed in so learnButtons writes its own lines; a false return, with problem set,
        // ends with kUnusable.
        if (!tablecheck::learnButtons(root, source, line.learnCount, out, problem)) {
            err(L"tablecheck: " + problem + L"\n");
            return kUnusable;
        }
        return kClean;
    }
    tablecheck::ButtonId id;
    // The argument is first parsed as PAGE:USAGE:CODE, and is looked up as a line name only when
    // that parse fails, so a name shaped like an id is read as the id.
    if (!tablecheck::parseButtonId(button, id) && !tablecheck::findButtonNamed(root, button, id)) {
        // An empty result adds no suggestion to the message.
        const std::wstring closest = tablecheck::closestLineName(root, button);
        err(L"tablecheck: " + button +
            L" is neither PAGE:USAGE:CODE in hexadecimal nor the name of a line of the table" +
            (closest.empty() ? std::wstring() : L"; did you mean " + closest + L"?") + L"\n");
        return kUnusable;
    }
    tablecheck::ThisMachine machine;
    const tablecheck::Explanation explanation =
        tablecheck::explainButton(root, source, id, false, machine);
    out(L"Button " + tablecheck::buttonIdText(id) + L", pressed, in " + title + L"\n" +
        tablecheck::explanationText(
            explanation,
            L"The lines that have it, in the order Zapper walks them, as the machine is now:\n"));
    // The exit code depends only on whether some line runs for this press: kClean when lineRuns()
    // is true, otherwise kFaults.
    return explanation.lineRuns() ? kClean : kFaults;
}

} // namespace

int wmain(int argc, wchar_t** argv) {
    restrictLibrarySearch();
    tablecheck::CommandLine line;
    // argv[0] is skipped; a parse failure prints the usage text and ends with kUnusable.
    if (!tablecheck::parseCommandLine(std::vector<std::wstring>(argv + 1, argv + argc), line)) {
        err(tablecheck::kUsage);
        return kUnusable;
    }
    if (!line.nsisPath.empty()) {
        ::DeleteFileW(line.nsisPath.c_str()); // a failed check leaves no include behind
    }
    // Both outputs are deleted before the table is even read, so any early return below, not only
    // a failed check, leaves neither file from an earlier run.
    if (!line.wixPath.empty()) {
        ::DeleteFileW(line.wixPath.c_str());
    }

    // The table Zapper loads follows the machine's policy, read as Zapper reads it.
    const tablecheck::TableChoice choice =
        tablecheck::chooseTable(line.source, machineTableOnlyPolicy());
    // The source the policy chooses replaces the one asked for, so the read, the title and every
    // check below use the table Zapper would load.
    line.source = choice.source;
    tablecheck::Key root;
    std::vector<tablecheck::Finding> readFindings;
    std::wstring title;
    if (line.source == tablecheck::Source::file) {
        std::wstring text;
        if (!tablecheck::readTextFile(line.tablePath, text)) {
            err(L"tablecheck: " + line.tablePath + L": cannot be read as UTF-8 text\n");
            return kUnusable;
        }
        // The file's table is given the registry root's name and checked as if it were the HKLM
        // master.
        root.name = kZapperRoot;
        root.where = line.tablePath;
        // Lines that cannot be read are collected in readFindings rather than ending the run;
        // checkTable puts them into the report.
        tablecheck::readTableText(text, line.tablePath, root, readFindings);
        title = L"Button table " + line.tablePath + L", as the installer writes it below HKLM\\" +
                std::wstring(kZapperRoot);
    } else {
        // Every source other than the user's copy is read from HKLM.
        const bool machine = line.source != tablecheck::Source::user;
        std::wstring problem;
        if (!tablecheck::readRegistryTable(machine ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER,
                                           machine ? L"HKLM" : L"HKCU", kZapperRoot, root,
                                           problem)) {
            // The policy note follows the read error, so it shows why this hive was tried.
            err(L"tablecheck: " + problem + L"\n" +
                (choice.policyNote.empty() ? std::wstring() : choice.policyNote + L"\n"));
            return kUnusable;
        }
        title = tablecheck::registryTableHeading(line.source, root.where);
        if (line.source == tablecheck::Source::user) {
            // Only a user copy gets the note, which reads the HKLM master a second time to compare
            // against it.
            title += L"\n" + refreshNote(root);
        }
    }
    if (!choice.policyNote.empty()) {
        title += L"\n" + choice.policyNote;
    }

    if (line.action != tablecheck::Action::check) {
        // Explain and learn end here, so neither writes the report or any include.
        return explainOrLearn(root, line, title);
    }

    const tablecheck::Report report =
        tablecheck::checkTable(root, line.source, title, readFindings);
    out(tablecheck::formatReport(report, !line.quiet));
    // Any error stops the run before either include is written, so both outputs stay deleted.
    if (report.errors > 0) {
        return kFaults;
    }
    if (!line.nsisPath.empty()) {
        // Even a report with no errors can still be refused here: what nsisFindings returns is
        // printed as errors and ends with kFaults, before anything is written.
        const std::vector<tablecheck::Finding> refused = tablecheck::nsisFindings(root);
        for (const tablecheck::Finding& finding : refused) {
            err(finding.where + L": error: " + finding.message + L"\n");
        }
        if (!refused.empty()) {
            return kFaults;
        }
    }
    if (!line.nsisPath.empty() &&
        !tablecheck::writeTextFile(line.nsisPath,
                                   tablecheck::nsisInclude(root, kNsisMacro, line.tablePath))) {
        err(L"tablecheck: " + line.nsisPath + L": cannot be written\n");
        return kUnusable;
    }
    std::wstring wix;
    std::wstring problem;
    // The WiX text is built completely before its file is written; a character XML cannot carry
    // fails here, with problem naming it.
    if (!line.wixPath.empty() &&
        !tablecheck::wixInclude(root, kZapperRoot, line.tablePath, wix, problem)) {
        err(L"tablecheck: " + problem + L"\n");
        return kUnusable;
    }
    // The NSIS include is written first, so a WiX failure from here on still leaves the NSIS file
    // in place.
    if (!line.wixPath.empty() && !tablecheck::writeTextFile(line.wixPath, wix)) {
        err(L"tablecheck: " + line.wixPath + L": cannot be written\n");
        return kUnusable;
    }
    return kClean;
}
