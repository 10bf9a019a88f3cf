// The check of one button line: its fields as Zapper reads them, what each record does and
// when, and what Zapper would drop, misread or never run.
#pragma once

#include "ButtonLine.h"
#include "Model.h"
#include "RawReport.h"
#include "RunAlternatives.h"
#include "TableRules.h"
#include "TunerdeskOptions.h"
#include "TableCheck.h"

#include <memory>
#include <string>

namespace tablecheck {

// A wait the checker warns of: Zapper handles no other button meanwhile.
constexpr DWORD kLongDelayMs = 10000;

class LineChecker {
public:
    LineChecker(const Value& value, Section& section) : value_(value), section_(section) {}

    // Checks the line and describes it; the parsed line when Zapper keeps it.
    std::unique_ptr<ButtonInfo> run(bool& contentsSelect);

private:
    void find(FindingKind kind, const std::wstring& message) {
        section_.findings.push_back(makeFinding(kind, value_.where, message));
    }
    void say(const std::wstring& text) { section_.text.push_back(text); }

    void dropped(const LineVerdict& verdict);
    void checkNumber(const std::wstring& field, const std::wstring& what);
    void checkButton(const ButtonInfo& button);
    void checkRecord(size_t index, const CmdInfo& record);
    std::wstring condition(const CmdInfo& record);
    std::wstring mediaCondition(const CmdInfo& record);
    std::wstring windowCondition(const CmdInfo& record);
    std::wstring instantTVCondition(const CmdInfo& record);
    std::wstring commands(const CmdInfo& record);
    std::wstring runCommand(const CmdInfo& record);
    std::wstring program(const std::wstring& name);
    void checkArguments(const RunAlternative& alternative);
    std::wstring keyCommand(const CmdInfo& record);

    const Value& value_;
    Section& section_;
    LineFields fields_;
};

} // namespace tablecheck
