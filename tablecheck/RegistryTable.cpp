/*
 * Reads a registry key and everything below it into a tree of Key and Value records, each carrying
 * a where path built from the hive's name for findings to cite. readRegistryTable opens the root
 * and hands it to readKey, which sizes its buffers with RegQueryInfoKeyW, copies each value's
 * name, type and raw bytes, and then opens and reads each subkey recursively. The first registry
 * error stops the whole read, and systemMessage turns it into a one-line problem.
 */
#include "RegistryTable.h"

#include "CheckText.h"
#include "ResultCode.h"
#include "UniqueHandle.h"

namespace tablecheck {

namespace {

// Reads one key's values and subkeys, whatever their sizes: the limits are the checker's to
// judge, so names and data are read in full.
LONG readKey(HKEY key, const std::wstring& where, Key& out) {
    DWORD subkeys = 0;
    DWORD longestSubkey = 0;
    DWORD values = 0;
    DWORD longestName = 0;
    DWORD largestData = 0;
    // Gets the counts along with the longest name and the largest data, so one name buffer and one
    // data buffer fit every item of this key.
    LONG error = ::RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, &subkeys, &longestSubkey,
                                    nullptr, &values, &longestName, &largestData, nullptr, nullptr);
    if (error != ERROR_SUCCESS) {
        return error;
    }
    // The reported name lengths leave out the terminating null, hence the +1; value names and
    // subkey names share this buffer.
    std::vector<wchar_t> name(std::max(longestName, longestSubkey) + 1);
    std::vector<BYTE> data(largestData);
    for (DWORD index = 0; index < values; ++index) {
        DWORD nameChars = static_cast<DWORD>(name.size());
        DWORD size = static_cast<DWORD>(data.size());
        DWORD type = REG_NONE;
        error = ::RegEnumValueW(key, index, name.data(), &nameChars, nullptr, &type,
                                data.empty() ? nullptr : data.data(), &size);
        if (error != ERROR_SUCCESS) {
            return error;
        }
        Value value;
        value.name.assign(name.data(), nameChars);
        value.type = type;
        value.data.assign(data.begin(), data.begin() + size);
        // The unnamed default value appears as "(default)" in its where, for example where +
        // "\(default)".
        value.where = where + L"\\" + (value.name.empty() ? L"(default)" : value.name);
        out.values.push_back(std::move(value));
    }
    for (DWORD index = 0; index < subkeys; ++index) {
        DWORD nameChars = static_cast<DWORD>(name.size());
        error = ::RegEnumKeyExW(key, index, name.data(), &nameChars, nullptr, nullptr, nullptr,
                                nullptr);
        if (error != ERROR_SUCCESS) {
            return error;
        }
        Key subkey;
        subkey.name.assign(name.data(), nameChars);
        subkey.where = where + L"\\" + subkey.name;
        UniqueRegKey opened;
        // Each subkey is opened with read access and read in turn; an error anywhere deeper is
        // passed straight up, so nothing after it is read.
        error = ::RegOpenKeyExW(key, subkey.name.c_str(), 0, KEY_READ, opened.put());
        if (error != ERROR_SUCCESS) {
            return error;
        }
        error = readKey(opened.get(), subkey.where, subkey);
        if (error != ERROR_SUCCESS) {
            return error;
        }
        out.subkeys.push_back(std::move(subkey));
    }
    return ERROR_SUCCESS;
}

std::wstring systemMessage(LONG error) {
    wchar_t text[256] = {};
    ::FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                     static_cast<DWORD>(error), 0, text, 256, nullptr);
    std::wstring message(text);
    // System messages end in a line break, which would split the problem line.
    while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r')) {
        message.pop_back();
    }
    // The code is shown as 8 hexadecimal digits of the result that resultFromSystemError derives
    // from the error.
    return message + L" (" + hex(static_cast<DWORD>(resultFromSystemError(error)), 8) + L")";
}

} // namespace

bool readRegistryTable(HKEY hive, const std::wstring& hiveName, const std::wstring& path, Key& root,
                       std::wstring& problem) {
    // root is reset so that nothing from an earlier call is mixed in; after a failure it can still
    // hold what was read before the error.
    root = Key();
    root.name = path;
    root.where = hiveName + L"\\" + path;
    UniqueRegKey key;
    LONG error = ::RegOpenKeyExW(hive, path.c_str(), 0, KEY_READ, key.put());
    if (error == ERROR_SUCCESS) {
        error = readKey(key.get(), root.where, root);
    }
    if (error != ERROR_SUCCESS) {
        problem = root.where + L": " + systemMessage(error);
        return false;
    }
    return true;
}

} // namespace tablecheck
