// The checker's findings of a report, in one list and as text for a failure message.
#pragma once

#include "TableCheck.h"
#include "TextFile.h"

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
