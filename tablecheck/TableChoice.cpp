/*
 * Turns the command line's source and the machine's MachineTableOnly policy into the table to read
 * and a note for the heading, and words the heading of a table read from the registry. Under the
 * policy only a user copy becomes the master; a machine master or a file keeps its source and just
 * gets a note.
 */
#include "TableChoice.h"

namespace tablecheck {

namespace {

std::wstring policyName() {
    return L"The machine's policy " + std::wstring(kMachineTableOnly) + L" (HKLM\\" +
           kZapperPolicyKey + L")";
}

} // namespace

TableChoice chooseTable(Source named, bool machineTableOnly) {
    TableChoice choice;
    choice.source = named;
    // Without the policy the named source stands and policyNote stays empty, so a heading has no
    // policy line to show.
    if (!machineTableOnly) {
        return choice;
    }
    switch (named) {
    case Source::user:
    case Source::machineUnderPolicy:
        choice.source = Source::machineUnderPolicy;
        choice.policyNote = L"  " + policyName() +
                            L" decides: Zapper loads this master, not the user's copy HKCU\\" +
                            kZapperRoot + L", which it leaves as it is for when the policy goes";
        break;
    // Here and for a file the source stays as named; only the note is added.
    case Source::machine:
        choice.policyNote = L"  " + policyName() +
                            L" is set: Zapper loads this master itself, once, at its start, and "
                            L"copies it to no user (without --machine the checker weighs it "
                            L"against the running Zapper)";
        break;
    case Source::file:
        choice.policyNote = L"  " + policyName() +
                            L" is set: Zapper loads the machine's master, not a user's copy; "
                            L"this table reaches Zapper once the installer writes it there";
        break;
    }
    return choice;
}

std::wstring registryTableHeading(Source source, const std::wstring& where) {
    switch (source) {
    case Source::machine:
        return L"Machine master " + where + L", as a user's first start copies it";
    case Source::machineUnderPolicy:
        return L"Machine master " + where + L", as Zapper loads it";
    case Source::user:
    case Source::file:
        break;
    }
    return L"User copy " + where + L", as Zapper loads it";
}

} // namespace tablecheck
