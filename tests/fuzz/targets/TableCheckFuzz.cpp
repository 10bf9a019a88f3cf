// The table checker's input: a table file's text, read into its registry form, checked as a
// file, a machine's master and a user's copy, reported with and without its listing, and
// written as the installer's include; also its naming of any key text.
#include "FuzzInput.h"
#include "KeySender.h"
#include "NsisInclude.h"
#include "TableCheck.h"

#include <algorithm>

using namespace tablecheck;

// The checker reads key texts but never sends keys.
UINT sendKeyInputs(UINT, INPUT*) {
    FUZZ_CHECK(!"the checker sent keys");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Input input(data, size);
    const std::uint8_t choice = input.byte();
    const std::wstring text = input.wideToZero();

    Key root;
    std::vector<Finding> findings;
    readTableText(text, L"fuzz.txt", root, findings);
    const Source source = choice % 3 == 0   ? Source::file
                          : choice % 3 == 1 ? Source::machine
                                            : Source::user;
    const Report report = checkTable(root, source, L"fuzz", findings);
    size_t errors = 0;
    size_t warnings = 0;
    for (const Section& section : report.sections) {
        for (const Finding& finding : section.findings) {
            (finding.severity == Finding::Severity::error ? errors : warnings)++;
        }
    }
    FUZZ_CHECK(errors == report.errors && warnings == report.warnings);
    // Every finding met while reading is in the report.
    FUZZ_CHECK(findings.size() <= errors + warnings);
    FUZZ_CHECK(!formatReport(report, (choice & 4) != 0).empty());
    (void)nsisInclude(root, L"TABLE", L"fuzz.txt");
    (void)describeKeys(text.substr(0, std::min<size_t>(text.size(), 179)));
    return 0;
}
