/*
 * Gives each finding kind a fixed severity and says whether it ends Zapper's start; findings are
 * built through makeFinding, so their severity always comes from their kind.
 */
#include "Finding.h"

namespace tablecheck {

// Only the kinds listed here are warnings; any other kind falls to the default and is an error, so
// a kind added to FindingKind counts as an error until it is listed.
Finding::Severity severityOf(FindingKind kind) noexcept {
    switch (kind) {
    case FindingKind::noVersion:
    case FindingKind::resumeDelayNotNumber:
    case FindingKind::resumeDelayOverCap:
    case FindingKind::longResumeDelay:
    case FindingKind::setSwitchNotNumber:
    case FindingKind::setsOutOfNameOrder:
    case FindingKind::trailingComma:
    case FindingKind::laterRecordCondition:
    case FindingKind::delayOverCap:
    case FindingKind::longDelay:
    case FindingKind::conditionModeMeaningless:
    case FindingKind::conditionModeNegatesNothing:
    case FindingKind::conditionParamUnused:
    case FindingKind::discBitsIgnored:
    case FindingKind::noDiscBits:
    case FindingKind::windowClassMissing:
    case FindingKind::noWindowBits:
    case FindingKind::noInstantTVBits:
    case FindingKind::programNameCase:
    case FindingKind::programPath:
    case FindingKind::unknownTunerdeskOption:
    case FindingKind::startpadArguments:
    case FindingKind::keyNotVirtualKey:
    case FindingKind::trailingChordSeparator:
    case FindingKind::noKeys:
    case FindingKind::hardwareWithoutBrightness:
    case FindingKind::otherCommandNotEject:
    case FindingKind::noCommand:
    case FindingKind::cmdParamUnused:
        return Finding::Severity::warning;
    default:
        return Finding::Severity::error;
    }
}

// The caller gives no severity: it is always taken from severityOf, so every finding of one kind
// has the same severity.
Finding makeFinding(FindingKind kind, const std::wstring& where, const std::wstring& message) {
    return Finding{severityOf(kind), kind, where, message};
}

// Only these four kinds end Zapper's start; every other kind, errors included, still lets Zapper
// load the table.
bool stopsZapper(FindingKind kind) noexcept {
    switch (kind) {
    case FindingKind::nameOverLimit:
    case FindingKind::dataOverLimit:
    case FindingKind::keyNameOverLimit:
    case FindingKind::activeSetWithoutKey:
        return true;
    default:
        return false;
    }
}

} // namespace tablecheck
