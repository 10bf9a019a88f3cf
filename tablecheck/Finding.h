// What the checker finds: each finding has a kind, which the checker's decisions read, and a
// message in words, which only people read.
#pragma once

#include <string>

namespace tablecheck {

enum class FindingKind {
    // The table file's own form.
    lineOutsideSet,
    versionInFile,
    unknownMachineValue,
    resumeDelayNotSeconds,
    malformedSetHeader,
    badSetName,
    badSetState,
    setDeclaredAgain,
    tooManyLines,
    // The root's values.
    noVersion,
    resumeDelayNotNumber,
    resumeDelayOverCap,
    longResumeDelay,
    setSwitchNotNumber,
    setsOutOfNameOrder,
    // What keeps Zapper from starting at all.
    nameOverLimit,
    dataOverLimit,
    keyNameOverLimit,
    activeSetWithoutKey,
    // What leaves every button without a line.
    setNeverActive,
    noActiveSet,
    // A line Zapper drops.
    lineDropped,
    // A line Zapper keeps but misreads, runs otherwise than written, or never runs.
    missingField,
    extraField,
    trailingComma,
    duplicateLine,
    notAString,
    numberNotHex,
    unknownCollection,
    codeNeverArrives,
    unknownOSTypeBits,
    unknownConditionBits,
    unknownCmdTypeBits,
    laterRecordCondition,
    delayOverCap,
    longDelay,
    shadowedByUnconditioned,
    shadowedBySameCondition,
    conditionModeMeaningless,
    conditionModeNegatesNothing,
    conditionParamUnused,
    discBitsIgnored,
    noDiscBits,
    conditionParamUnreadable,
    windowClassMissing,
    noWindowBits,
    noInstantTVBits,
    deviceWithWindowCondition,
    deviceIdUnreadable,
    runWithoutProgram,
    programNameCase,
    programPath,
    unknownTunerdeskOption,
    startpadArguments,
    cmdParamUnreadable,
    keyReadsZero,
    keyNotHex,
    keyNotVirtualKey,
    tooManyKeys,
    trailingChordJoin,
    trailingChordSeparator,
    noKeys,
    hardwareWithoutBrightness,
    otherCommandNotEject,
    noCommand,
    cmdParamUnused,
    // Text the installer's compiler would not write as it stands (the --nsis include).
    textInstallerWouldExpand,
};

// A diagnostic, with where it was found: "FILE:LINE" or a registry path.
struct Finding {
    enum class Severity { error, warning };
    Severity severity;
    FindingKind kind;
    std::wstring where;
    std::wstring message;
};

// Each kind is an error or a warning, always the same.
[[nodiscard]] Finding::Severity severityOf(FindingKind kind) noexcept;
[[nodiscard]] Finding makeFinding(FindingKind kind, const std::wstring& where,
                                  const std::wstring& message);

// Whether Zapper, meeting this in the table, ends at its start without loading any line.
[[nodiscard]] bool stopsZapper(FindingKind kind) noexcept;

} // namespace tablecheck
