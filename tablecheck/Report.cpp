/*
 * Renders a checked Report as text. For each section it writes the listing lines (only with
 * `listing`), then the findings as "place: error: message" or "place: warning: message", and it
 * ends with one summary line of counts.
 */
#include "TableCheck.h"

namespace tablecheck {

std::wstring formatReport(const Report& report, bool listing) {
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
    // With a listing, a blank line sets the summary apart. Singular words are used only for a
    // count of exactly 1: 12 lines, 1 set, 0 errors and 2 warnings give "12 lines in 1 active set:
    // 0 errors, 2 warnings".
    text += (listing ? L"\n" : L"") + std::to_wstring(report.lines) + L" lines in " +
            std::to_wstring(report.activeSets) +
            (report.activeSets == 1 ? L" active set: " : L" active sets: ") +
            std::to_wstring(report.errors) + (report.errors == 1 ? L" error, " : L" errors, ") +
            std::to_wstring(report.warnings) + (report.warnings == 1 ? L" warning" : L" warnings") +
            L"\n";
    return text;
}

} // namespace tablecheck
