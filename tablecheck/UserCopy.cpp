/*
 * Models what Zapper's start does to a user's copy of the button table, working on in-memory Key
 * trees only. loadedDigest feeds the root and the active sets into a TableDigest, and
 * nextStartCopiesMaster compares the CurrentVersion values of master and copy. copiedOver and
 * inMastersOrder rebuild the copy as a master copy would leave it. tablesZapperMayHaveLoaded
 * offers those candidates for matching against the fingerprint Zapper took.
 */
#include "UserCopy.h"

#include "TableDigest.h"
#include "TableRules.h"
#include "VersionCompare.h"

namespace tablecheck {

namespace {

void addValues(const Key& key, TableDigest& digest) {
    for (const Value& value : key.values) {
        digest.addValue(value.name.c_str(), value.type, value.data.data(), value.data.size());
    }
}

// Values match by name without regard to case: a matched one is overwritten in place, keeping the
// copy's name and place, and a new one is appended with a registry place and fileLine 0. Subkeys
// are matched or made, then filled by recursion; nothing in the destination is removed.
void copyInto(Key& destination, const Key& source) {
    for (const Value& value : source.values) {
        Value copied = value;
        copied.where = destination.where + L"\\" + value.name;
        copied.fileLine = 0;
        bool written = false;
        for (Value& existing : destination.values) {
            if (::lstrcmpiW(existing.name.c_str(), value.name.c_str()) == 0) {
                copied.name = existing.name; // the registry keeps the name it has
                copied.where = existing.where;
                existing = copied;
                written = true;
                break;
            }
        }
        if (!written) {
            destination.values.push_back(copied);
        }
    }
    for (const Key& subkey : source.subkeys) {
        Key* target = nullptr;
        for (Key& existing : destination.subkeys) {
            if (::lstrcmpiW(existing.name.c_str(), subkey.name.c_str()) == 0) {
                target = &existing;
            }
        }
        if (!target) {
            Key made;
            made.name = subkey.name;
            made.where = destination.where + L"\\" + subkey.name;
            destination.subkeys.push_back(made);
            target = &destination.subkeys.back();
        }
        copyInto(*target, subkey);
    }
}

// The master's values and keys in the master's order, with the copy's own after them.
Key inMastersOrder(const Key& copy, const Key& master) {
    // Entries the master lacks follow the master's in the copy's order; entries only the master
    // has are left out, which cannot happen for a table passed through copiedOver first.
    Key ordered;
    ordered.name = copy.name;
    ordered.where = copy.where;
    for (const Value& value : master.values) {
        if (const Value* own = findValue(copy, value.name)) {
            ordered.values.push_back(*own);
        }
    }
    for (const Value& value : copy.values) {
        if (!findValue(master, value.name)) {
            ordered.values.push_back(value);
        }
    }
    for (const Key& subkey : master.subkeys) {
        if (const Key* own = findSubkey(copy, subkey.name)) {
            ordered.subkeys.push_back(inMastersOrder(*own, subkey));
        }
    }
    for (const Key& subkey : copy.subkeys) {
        if (!findSubkey(master, subkey.name)) {
            ordered.subkeys.push_back(subkey);
        }
    }
    return ordered;
}

} // namespace

DWORD loadedDigest(const Key& root) {
    TableDigest digest;
    addValues(root, digest);
    // Sets are visited in the order of their switch values in the root, not of the subkeys; an
    // active set without a subkey adds only its name.
    for (const Value& value : root.values) {
        if (!switchesSetOn(value)) {
            continue;
        }
        digest.addSet(value.name.c_str());
        if (const Key* set = findSubkey(root, value.name)) {
            addValues(*set, digest);
        }
    }
    return digest.value();
}

bool nextStartCopiesMaster(const Key& machineRoot, const Key& userRoot) {
    const Value* machineVersion = findValue(machineRoot, kCurrentVersion);
    const Value* userVersion = findValue(userRoot, kCurrentVersion);
    // A missing CurrentVersion reads as empty text; the presence flags passed alongside keep that
    // apart from an empty value.
    const std::wstring master = machineVersion ? valueText(*machineVersion) : L"";
    const std::wstring copy = userVersion ? valueText(*userVersion) : L"";
    return refreshesUserCopy(compareSettingsVersions(master.c_str(), copy.c_str()),
                             machineVersion != nullptr, userVersion != nullptr);
}

Key copiedOver(const Key& userRoot, const Key& machineRoot) {
    Key copy = userRoot;
    copyInto(copy, machineRoot);
    return copy;
}

std::vector<Key> tablesZapperMayHaveLoaded(const Key& userRoot, const Key& machineRoot) {
    std::vector<Key> tables;
    tables.push_back(inMastersOrder(copiedOver(userRoot, machineRoot), machineRoot));
    // The master is given the user root's name and place, so it stands in as the user copy's key.
    tables.push_back(machineRoot);
    tables.back().name = userRoot.name;
    tables.back().where = userRoot.where;
    return tables;
}

} // namespace tablecheck
