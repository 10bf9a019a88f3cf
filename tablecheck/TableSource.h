// A button table in the form the registry holds it: the root key "SOFTWARE\KESTREL\Zapper"
// with its values, the sets as subkeys, one string value per button line. A table file of
// the repository reads into the same form, the one the installer writes, so that one check
// serves the file, the machine's master and a user's copy.
#pragma once

#include "Finding.h"
#include "TableRules.h"

#include <windows.h>

#include <optional>
#include <string>
#include <vector>

namespace tablecheck {

struct Value {
    std::wstring name;
    DWORD type = REG_NONE;
    std::vector<BYTE> data;
    std::wstring where;
    size_t fileLine = 0; // its line in a table file; 0 for the registry
};

struct Key {
    std::wstring name;
    std::wstring where;
    size_t fileLine = 0;       // a set's header line in a table file; 0 for the registry
    std::vector<Value> values; // in the order Zapper enumerates them
    std::vector<Key> subkeys;  // likewise
};

Value stringValue(const std::wstring& name, const std::wstring& text, const std::wstring& where);
Value numberValue(const std::wstring& name, DWORD number, const std::wstring& where);

// The data as Zapper takes a line: the characters up to the first zero character.
std::wstring valueText(const Value& value);
// A REG_DWORD's number; nothing for other types or sizes.
std::optional<DWORD> valueNumber(const Value& value);

// Whether a root value switches its set on, as Zapper decides it.
bool switchesSetOn(const Value& value);

const Key* findSubkey(const Key& key, const std::wstring& name);
const Value* findValue(const Key& key, const std::wstring& name);

// The machine values a table file may set before its first set are kCurrentVersion and
// kDelayAfterResume.

// Lines of a set are named by their place in the file, so that both Windows (values in the
// order written) and Wine (values in name order) enumerate them in file order.
constexpr size_t kMaxLinesPerSet = 999;
std::wstring lineValueName(size_t index); // 0 -> "Line001"

// A line or set as the person who edits the table finds it: "line 30 (Line013)" in a table
// file, the value's name ("Line013") in the registry.
std::wstring placeOf(const Value& value);

// Reads a table file's text into `root`, as the installer writes it. Faults of the file's
// own form (an unknown machine value, a malformed set header, a line outside every set)
// are added to `findings`; `fileName` prefixes their places.
void readTableText(const std::wstring& text, const std::wstring& fileName, Key& root,
                   std::vector<Finding>& findings);

} // namespace tablecheck
