/*
 * Helpers shared by the test programs: paths into the build output, temporary folders, whole-file
 * reads and writes, polling waits, child processes, and registry access by key path and view.
 * TempFolder names each folder after the process id and a process-wide counter. Folders of
 * concurrent test programs and of several objects in one program therefore get different names.
 * ChildProcess owns one process handle and ends a child that is still running when the object is
 * destroyed or assigned over. The reg functions open a key for each call, close it before
 * returning, and pass the view flag to every open, create and delete.
 */
#include "TestSupport.h"

#include <atomic>
#include <cstring>
#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>
#include <utility>

namespace testing_support {

// Prefixes "Z:" and turns every slash into a backslash, so "/src/build/bin" becomes
// "Z:\src\build\bin". Each byte is widened on its own.
std::wstring windowsPath(const std::string& unixPath) {
    std::wstring result = L"Z:";
    for (char c : unixPath) {
        result.push_back(c == '/' ? L'\\' : static_cast<wchar_t>(c));
    }
    return result;
}

// SUITE_BIN_DIR and SUITE_BIN64_DIR are Unix-style path strings, which is why they go through
// windowsPath first.
std::wstring binPath(const std::wstring& name) {
    return windowsPath(SUITE_BIN_DIR) + L"\\" + name;
}

std::wstring bin64Path(const std::wstring& name) {
    return windowsPath(SUITE_BIN64_DIR) + L"\\" + name;
}

// A null module handle asks for the running executable's own path.
std::filesystem::path programPath() {
    wchar_t module[MAX_PATH] = {};
    ::GetModuleFileNameW(nullptr, module, MAX_PATH);
    return module;
}

std::filesystem::path programFolder() {
    return programPath().parent_path();
}

// The folder is removed before it is created, so a leftover from an earlier process with the same
// id brings no files into a new test. counter++ yields 0, 1, 2 and so on, so the second TempFolder
// of process 1234 is suite-1234-1.
TempFolder::TempFolder() {
    static std::atomic<int> counter{0};
    wchar_t temp[MAX_PATH] = {};
    ::GetTempPathW(MAX_PATH, temp);
    path_ = std::filesystem::path(temp) / (L"suite-" + std::to_wstring(::GetCurrentProcessId()) +
                                           L"-" + std::to_wstring(counter++));
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
    std::filesystem::create_directories(path_);
}

TempFolder::~TempFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

void writeFile(const std::filesystem::path& path, const std::string& bytes) {
    // Writes in binary and truncates, so the bytes land exactly as given, with no newline
    // translation, and replace any earlier content.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

std::string readFile(const std::filesystem::path& path) {
    // A missing file gives an empty string, because a stream that failed to open passes nothing
    // into text.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

bool copyInto(const std::wstring& source, const std::filesystem::path& target) {
    // FALSE lets CopyFileW overwrite a target that already exists.
    return ::CopyFileW(source.c_str(), target.wstring().c_str(), FALSE) != 0;
}

// The condition is checked before the deadline. It therefore runs at least once even with
// timeoutMs 0, and once more after the last sleep before false is returned.
bool waitUntil(const std::function<bool()>& condition, DWORD timeoutMs, DWORD stepMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        if (condition()) {
            return true;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(stepMs));
    }
}

// The moved-from object keeps a null handle and id 0, so its destructor has nothing to end.
ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : process_(std::exchange(other.process_, nullptr)), id_(std::exchange(other.id_, 0)) {}

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
    if (this != &other) {
        // The child this object already owns is ended before it takes over the other's.
        terminate();
        process_ = std::exchange(other.process_, nullptr);
        id_ = std::exchange(other.id_, 0);
    }
    return *this;
}

ChildProcess::~ChildProcess() {
    terminate();
}

ChildProcess ChildProcess::start(const std::wstring& program, const std::wstring& arguments,
                                 const std::wstring& workingFolder) {
    return startWithOutput(program, arguments, L"", workingFolder);
}

ChildProcess ChildProcess::startWithOutput(const std::wstring& program,
                                           const std::wstring& arguments,
                                           const std::wstring& outputFile,
                                           const std::wstring& workingFolder) {
    // The program path is quoted so that a folder with blanks stays one argument. Arguments follow
    // after one space, unchanged.
    std::wstring commandLine = L"\"" + program + L"\"";
    if (!arguments.empty()) {
        commandLine += L" " + arguments;
    }
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    ChildProcess child;
    HANDLE output = nullptr;
    if (!outputFile.empty()) {
        // The handle must be inheritable for the child to write to it. Inheritance is passed to
        // CreateProcessW only when output is redirected.
        SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
        output = ::CreateFileW(outputFile.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit,
                               CREATE_ALWAYS, 0, nullptr);
        // A failed output file returns a ChildProcess with no process, which running and wait
        // treat as not started.
        if (output == INVALID_HANDLE_VALUE) {
            return child;
        }
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdOutput = output;
        startup.hStdError = output;
    }
    PROCESS_INFORMATION info = {};
    const BOOL started = ::CreateProcessW(
        program.c_str(), commandLine.data(), nullptr, nullptr, output != nullptr, 0, nullptr,
        workingFolder.empty() ? nullptr : workingFolder.c_str(), &startup, &info);
    // The parent's copy of the output handle is closed once the child holds its inherited copy.
    if (output) {
        ::CloseHandle(output);
    }
    if (started) {
        ::CloseHandle(info.hThread);
        child.process_ = info.hProcess;
        child.id_ = info.dwProcessId;
    }
    return child;
}

bool ChildProcess::running() const {
    return process_ && ::WaitForSingleObject(process_, 0) == WAIT_TIMEOUT;
}

std::optional<DWORD> ChildProcess::wait(DWORD timeoutMs) {
    // nullopt covers both a child that never started and one still running when the timeout ends.
    if (!process_ || ::WaitForSingleObject(process_, timeoutMs) != WAIT_OBJECT_0) {
        return std::nullopt;
    }
    DWORD code = 0;
    ::GetExitCodeProcess(process_, &code);
    return code;
}

void ChildProcess::terminate() {
    if (!process_) {
        return;
    }
    // A killed child is waited for up to 5000 ms before its handle is closed.
    if (running()) {
        ::TerminateProcess(process_, 0xDEAD);
        ::WaitForSingleObject(process_, 5000);
    }
    ::CloseHandle(process_);
    process_ = nullptr;
    id_ = 0;
}

std::optional<DWORD> runProgram(const std::wstring& program, const std::wstring& arguments,
                                DWORD timeoutMs) {
    ChildProcess child = ChildProcess::start(program, arguments);
    return child.wait(timeoutMs);
}

namespace reg {

// A missing key does nothing. Otherwise RegDeleteTreeW with a null subkey empties the key but
// leaves the key itself, so the key is then deleted through its parent. For "A\B\C", the parent
// "A\B" is opened and "C" is deleted.
void deleteTree(HKEY root, const std::wstring& path, REGSAM view) {
    HKEY key = nullptr;
    if (::RegOpenKeyExW(root, path.c_str(), 0, KEY_ALL_ACCESS | view, &key) != ERROR_SUCCESS) {
        return;
    }
    ::RegDeleteTreeW(key, nullptr);
    ::RegCloseKey(key);
    const size_t slash = path.rfind(L'\\');
    if (slash == std::wstring::npos) {
        ::RegDeleteKeyExW(root, path.c_str(), view, 0);
        return;
    }
    HKEY parent = nullptr;
    if (::RegOpenKeyExW(root, path.substr(0, slash).c_str(), 0, KEY_ALL_ACCESS | view, &parent) ==
        ERROR_SUCCESS) {
        ::RegDeleteKeyExW(parent, path.substr(slash + 1).c_str(), view, 0);
        ::RegCloseKey(parent);
    }
}

bool keyExists(HKEY root, const std::wstring& path, REGSAM view) {
    HKEY key = nullptr;
    if (::RegOpenKeyExW(root, path.c_str(), 0, KEY_READ | view, &key) != ERROR_SUCCESS) {
        return false;
    }
    ::RegCloseKey(key);
    return true;
}

// Removes the key only when it has neither subkeys nor values, so a parent that other entries
// still use stays.
void deleteKeyIfEmpty(HKEY root, const std::wstring& path, REGSAM view) {
    HKEY key = nullptr;
    if (::RegOpenKeyExW(root, path.c_str(), 0, KEY_READ | view, &key) != ERROR_SUCCESS) {
        return;
    }
    DWORD subkeys = 0;
    DWORD values = 0;
    const bool empty =
        ::RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, &values,
                           nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS &&
        subkeys == 0 && values == 0;
    ::RegCloseKey(key);
    if (empty) {
        ::RegDeleteKeyExW(root, path.c_str(), view, 0);
    }
}

namespace {
// RegCreateKeyExW also creates any missing parent keys. An empty name writes the key's default
// value.
void setValue(HKEY root, const std::wstring& path, const std::wstring& name, DWORD type,
              const void* data, DWORD size, REGSAM view) {
    HKEY key = nullptr;
    if (::RegCreateKeyExW(root, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS | view, nullptr, &key,
                          nullptr) != ERROR_SUCCESS) {
        return;
    }
    ::RegSetValueExW(key, name.empty() ? nullptr : name.c_str(), 0, type,
                     static_cast<const BYTE*>(data), size);
    ::RegCloseKey(key);
}

std::optional<std::vector<std::uint8_t>> getValue(HKEY root, const std::wstring& path,
                                                  const std::wstring& name, REGSAM view) {
    HKEY key = nullptr;
    if (::RegOpenKeyExW(root, path.c_str(), 0, KEY_READ | view, &key) != ERROR_SUCCESS) {
        return std::nullopt;
    }
    DWORD size = 0;
    std::optional<std::vector<std::uint8_t>> result;
    if (::RegQueryValueExW(key, name.c_str(), nullptr, nullptr, nullptr, &size) == ERROR_SUCCESS) {
        // The first query gives the size in bytes. The buffer gets two bytes beyond that, and is
        // then cut to the size the second query reports.
        std::vector<std::uint8_t> data(size + 2);
        if (::RegQueryValueExW(key, name.c_str(), nullptr, nullptr, data.data(), &size) ==
            ERROR_SUCCESS) {
            data.resize(size);
            result = std::move(data);
        }
    }
    ::RegCloseKey(key);
    return result;
}
} // namespace

void setString(HKEY root, const std::wstring& path, const std::wstring& name,
               const std::wstring& value, REGSAM view) {
    // The size counts the terminating null, so "ab" is stored as 6 bytes.
    setValue(root, path, name, REG_SZ, value.c_str(),
             static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)), view);
}

void setDword(HKEY root, const std::wstring& path, const std::wstring& name, DWORD value,
              REGSAM view) {
    setValue(root, path, name, REG_DWORD, &value, sizeof value, view);
}

void setBinary(HKEY root, const std::wstring& path, const std::wstring& name,
               const std::vector<std::uint8_t>& data, DWORD type, REGSAM view) {
    setValue(root, path, name, type, data.data(), static_cast<DWORD>(data.size()), view);
}

std::optional<std::wstring> getString(HKEY root, const std::wstring& path, const std::wstring& name,
                                      REGSAM view) {
    auto data = getValue(root, path, name, view);
    if (!data) {
        return std::nullopt;
    }
    // Trailing nulls are stripped, so a value stored with or without its terminator reads the
    // same. An odd last byte is dropped by the integer division.
    std::wstring text(reinterpret_cast<const wchar_t*>(data->data()),
                      data->size() / sizeof(wchar_t));
    while (!text.empty() && text.back() == L'\0') {
        text.pop_back();
    }
    return text;
}

std::optional<DWORD> getDword(HKEY root, const std::wstring& path, const std::wstring& name,
                              REGSAM view) {
    auto data = getValue(root, path, name, view);
    // A value shorter than four bytes gives nullopt; a longer one gives its first four bytes.
    if (!data || data->size() < sizeof(DWORD)) {
        return std::nullopt;
    }
    DWORD value = 0;
    std::memcpy(&value, data->data(), sizeof value);
    return value;
}

} // namespace reg

} // namespace testing_support
