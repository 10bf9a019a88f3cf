// The checker's findings of a report, in one list and as text for a failure message; a table
// text read as a file, and a check that a text holds a part, for the explanation's tests.
#pragma once

#include "TableCheck.h"
#include "TableSource.h"
#include "TextFile.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

inline std::vector<tablecheck::Finding> allFindings(const tablecheck::Report& report) {
    std::vector<tablecheck::Finding> findings;
    for (const tablecheck::Section& section : report.sections) {
        findings.insert(findings.end(), section.findings.begin(), section.findings.end());
    }
    return findings;
}

inline std::string describe(const std::vector<tablecheck::Finding>& findings) {
    std::string text;
    for (const tablecheck::Finding& finding : findings) {
        text += tablecheck::toUtf8(finding.where + L": " + finding.message) + "\n";
    }
    return text;
}

// A table text as the checker reads a file of it, which a test writes without a mistake.
inline tablecheck::Key cleanTable(const std::wstring& text) {
    tablecheck::Key root;
    std::vector<tablecheck::Finding> findings;
    tablecheck::readTableText(text, L"table.txt", root, findings);
    EXPECT_TRUE(findings.empty()) << describe(findings);
    return root;
}

inline void expectIn(const std::wstring& text, const std::wstring& part) {
    EXPECT_NE(std::wstring::npos, text.find(part))
        << "missing: " << testing::PrintToString(part) << "\nin:\n"
        << testing::PrintToString(text);
}
