/*
 * Turns the checker's arguments into a CommandLine. Each option may come once, and a table is
 * named at most once, by --machine, --user or a path. After the loop the combination is checked
 * against the uses kUsage lists. parseCommandLine returns false at the first argument it cannot
 * place, and readCount parses the --count value on the way.
 */
#include "CommandLine.h"

namespace tablecheck {

namespace {

// A count of presses: decimal digits only, at least 1.
bool readCount(const std::wstring& text, unsigned& count) {
    constexpr unsigned kMostPresses = 1000000;
    if (text.empty()) {
        return false;
    }
    unsigned value = 0;
    for (wchar_t c : text) {
        if (c < L'0' || c > L'9') {
            return false;
        }
        value = value * 10 + static_cast<unsigned>(c - L'0');
        // Checking after each digit keeps value at most 1000000 before the next multiply, so it
        // cannot overflow: "25" reads 2, then 25. "0" sets count to 0 and returns false.
        if (value > kMostPresses) {
            return false;
        }
    }
    count = value;
    return value != 0;
}

} // namespace

bool parseCommandLine(const std::vector<std::wstring>& arguments, CommandLine& line) {
    // Every field is reset first, so nothing from an earlier parse survives.
    line = CommandLine();
    bool explain = false;
    bool learn = false;
    bool counted = false;
    bool sourceNamed = false;
    bool nsis = false;
    bool wix = false;
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::wstring& argument = arguments[i];
        const bool hasValue = i + 1 < arguments.size();
        // --explain and --learn exclude each other. An option that takes a value needs a following
        // argument, which ++i consumes.
        if (argument == L"--explain" && hasValue && !explain && !learn) {
            explain = true;
            line.button = arguments[++i];
        } else if (argument == L"--learn" && !explain && !learn) {
            learn = true;
        } else if (argument == L"--count" && hasValue && !counted) {
            counted = true;
            if (!readCount(arguments[++i], line.learnCount)) {
                return false;
            }
        } else if (argument == L"--quiet") {
            line.quiet = true;
        } else if (argument == L"--nsis" && hasValue && !nsis) {
            nsis = true;
            line.nsisPath = arguments[++i];
        } else if (argument == L"--wix" && hasValue && !wix) {
            wix = true;
            line.wixPath = arguments[++i];
        } else if ((argument == L"--machine" || argument == L"--user") && !sourceNamed) {
            sourceNamed = true;
            line.source = argument == L"--machine" ? Source::machine : Source::user;
        } else if (!argument.empty() && argument[0] != L'-' && !sourceNamed) {
            sourceNamed = true;
            line.source = Source::file;
            line.tablePath = argument;
        } else {
            return false;
        }
    }
    line.action = explain ? Action::explain : learn ? Action::learn : Action::check;
    // Explaining or listening without a named table defaults to the user's table.
    if (line.action != Action::check && !sourceNamed) {
        sourceNamed = true;
        line.source = Source::user; // the table Zapper loads
    }
    // The includes are made from a table file only; the explanations have no listing to leave
    // out; a count belongs to the listening.
    const bool writesInclude = nsis || wix;
    // "--quiet --machine" passes. "--nsis x.nsh --user" fails, since an include needs a file.
    // "--learn --quiet" fails, and so does "--count 3" without --learn.
    return sourceNamed && (!writesInclude || line.source == Source::file) &&
           (line.action == Action::check || (!writesInclude && !line.quiet)) && (!counted || learn);
}

} // namespace tablecheck
