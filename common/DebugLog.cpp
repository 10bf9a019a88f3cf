#include "DebugLog.h"

#include "DebugOutput.h"
#include "LogLine.h"
#include "LogProfile.h"
#include "ProgramFolder.h"
#include "UniqueHandle.h"

#include <windows.h>
#include <shlobj.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <fcntl.h>
#include <io.h>
#include <string_view>

namespace {

constexpr wchar_t kSection[] = L"LOG";

// "DbgLog.ini" in the program's own folder; empty when the program path is unknown,
// and then every setting keeps its default.
const wchar_t* settingsPath() noexcept {
    static wchar_t path[MAX_PATH] = {};
    static const bool located = makeProgramFilePath(path, L"DbgLog.ini");
    return located ? path : L"";
}

int readSetting(const wchar_t* key, int fallback) noexcept {
    const wchar_t* path = settingsPath();
    if (*path == L'\0') {
        return fallback;
    }
    return static_cast<int>(::GetPrivateProfileIntW(kSection, key, fallback, path));
}

// Each setting is read once, on first need. "Destination" and "Level" decide every
// statement, so their mapped values are kept (the mapping of a value read once gives the
// same every time): a filtered statement costs two loads and two comparisons. Threads that
// meet an unread value all read and map the same.
constexpr int kUnread = -1;
std::atomic<int> mappedDestination{kUnread};
std::atomic<int> mappedLevel{kUnread};

int destination() noexcept {
    int value = mappedDestination.load(std::memory_order_relaxed);
    if (value == kUnread) {
        value = mapLogDestination(readSetting(L"Destination", logProfile().defaultDestination),
                                  logProfile());
        mappedDestination.store(value, std::memory_order_relaxed);
    }
    return value;
}

int level() noexcept {
    int value = mappedLevel.load(std::memory_order_relaxed);
    if (value == kUnread) {
        value = mapLogLevel(readSetting(L"Level", 0));
        mappedLevel.store(value, std::memory_order_relaxed);
    }
    return value;
}

int timeDateFormat() noexcept {
    static const int raw = readSetting(L"TimeDateFormat", 1);
    return mapTimeDateFormat(raw);
}

bool fullSourcePath() noexcept {
    static const int raw = readSetting(L"SourceFileFormat", 0);
    return mapFullSourcePath(raw);
}

bool flushEachLine() noexcept {
    static const int raw = readSetting(L"Flush", 0);
    return mapFlush(raw);
}

const wchar_t* logFileSetting() noexcept {
    static wchar_t file[MAX_PATH] = {};
    static const bool read = [] {
        const wchar_t* path = settingsPath();
        if (*path == L'\0') {
            std::wcsncpy(file, logProfile().defaultLogFile, MAX_PATH - 1);
        } else {
            ::GetPrivateProfileStringW(kSection, L"LogFile", logProfile().defaultLogFile, file,
                                       MAX_PATH, path);
        }
        return true;
    }();
    (void)read;
    return file;
}

void formatTimeStamp(wchar_t* out, int outChars) noexcept {
    out[0] = L'\0';
    const int form = timeDateFormat();
    if (form == 0) {
        return;
    }
    if (form == 3) {
        static const DWORD base = ::GetTickCount();
        const DWORD elapsed = ::GetTickCount() - base;
        _snwprintf(out, outChars - 1, L"%d.%03d: ", static_cast<int>(elapsed / 1000),
                   static_cast<int>(elapsed % 1000));
        return;
    }
    SYSTEMTIME now;
    ::GetLocalTime(&now);
    int used = 0;
    if (form == 2) {
        const int written =
            ::GetDateFormatW(LOCALE_USER_DEFAULT, 0, &now, logProfile().datePicture, out, outChars);
        used = written > 0 ? written - 1 : 0;
    }
    const int written =
        ::GetTimeFormatW(LOCALE_USER_DEFAULT, 0, &now, L"HH:mm:ss", out + used, outChars - used);
    used += written > 0 ? written - 1 : 0;
    out[used] = L'\0';
    _snwprintf(out + used, outChars - used - 1, L".%03d: ", static_cast<int>(now.wMilliseconds));
}

// Creates every missing folder on the way to `folder`.
void createFolderChain(const wchar_t* folder) noexcept {
    wchar_t partial[MAX_PATH] = {};
    const size_t length = std::wcslen(folder);
    for (size_t i = 0; i < length && i < MAX_PATH - 1; ++i) {
        partial[i] = folder[i];
        const bool atSeparator =
            folder[i + 1] == L'\\' || folder[i + 1] == L'/' || folder[i + 1] == 0;
        if (atSeparator && folder[i] != L':' && folder[i] != L'\\' && folder[i] != L'/') {
            ::CreateDirectoryW(partial, nullptr);
        }
    }
}

bool sameText(const wchar_t* a, int aLength, const wchar_t* b, int bLength) noexcept {
    return ::CompareStringOrdinal(a, aLength, b, bLength, TRUE) == CSTR_EQUAL;
}

// Whether `path` (a full path) is `folder` (a full path without a final backslash) or lies
// inside it, letter case aside.
bool isInside(const wchar_t* path, const wchar_t* folder) noexcept {
    const size_t length = std::wcslen(folder);
    return length > 0 && folder[length - 1] != L'\\' && std::wcslen(path) >= length &&
           sameText(path, static_cast<int>(length), folder, static_cast<int>(length)) &&
           (path[length] == L'\0' || path[length] == L'\\');
}

// Whether `folder` lies in the profile of the user this process runs as, as the user's token
// has it (in its long or its short form): only that user and the administrators can put
// anything there. The shell is loaded only for this rare question.
bool isInsideOwnProfile(const wchar_t* folder) noexcept {
    using GetFolderPath = HRESULT(WINAPI*)(HWND, int, HANDLE, DWORD, LPWSTR);
    const UniqueModule shell(
        ::LoadLibraryExW(L"shell32.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32));
    const auto getFolderPath = reinterpret_cast<GetFolderPath>(reinterpret_cast<void*>(
        shell ? ::GetProcAddress(shell.get(), "SHGetFolderPathW") : nullptr));
    wchar_t profile[MAX_PATH] = {};
    if (!getFolderPath ||
        FAILED(getFolderPath(nullptr, CSIDL_PROFILE, nullptr, SHGFP_TYPE_CURRENT, profile))) {
        return false;
    }
    wchar_t shortProfile[MAX_PATH] = {};
    const DWORD shortLength = ::GetShortPathNameW(profile, shortProfile, MAX_PATH);
    return isInside(folder, profile) ||
           (shortLength > 0 && shortLength < MAX_PATH && isInside(folder, shortProfile));
}

// Whether the open `file` is the plain file at `path` (a full path): no link of any kind led
// there. A symbolic link or a junction on the way shows in the handle's final path, which is
// where the file really lies; a link as the file itself shows as a reparse point; a hard link
// shows in the count of the file's names.
bool isPlainFileAt(HANDLE file, const wchar_t* path) noexcept {
    BY_HANDLE_FILE_INFORMATION information = {};
    if (!::GetFileInformationByHandle(file, &information) ||
        (information.dwFileAttributes &
         (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) != 0 ||
        information.nNumberOfLinks != 1) {
        return false;
    }
    // A final path longer than any path the log may name is another one.
    constexpr DWORD kRoom = MAX_PATH + 16;
    wchar_t real[kRoom] = {};
    const DWORD realLength =
        ::GetFinalPathNameByHandleW(file, real, kRoom, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (realLength == 0 || realLength >= kRoom) {
        return false;
    }
    // "\\?\C:\..." is "C:\...", and "\\?\UNC\server\share\..." is "\\server\share\...".
    const std::wstring_view local = L"\\\\?\\";
    const std::wstring_view network = L"\\\\?\\UNC\\";
    std::wstring_view where(real, realLength);
    if (where.substr(0, network.size()) == network) {
        where.remove_prefix(network.size() - 2);
        real[network.size() - 2] = L'\\'; // "\\server\share\..."
    } else if (where.substr(0, local.size()) == local) {
        where.remove_prefix(local.size());
    }
    const auto same = [&](const wchar_t* expected, int length) {
        return sameText(where.data(), static_cast<int>(where.size()), expected, length);
    };
    if (same(path, -1)) {
        return true;
    }
    // The path as written may use short names; the final path has the long ones.
    wchar_t expected[kRoom] = {};
    const DWORD expectedLength = ::GetLongPathNameW(path, expected, kRoom);
    return expectedLength > 0 && expectedLength < kRoom &&
           same(expected, static_cast<int>(expectedLength));
}

// Opens `path` (a full path) for writing, unshared, without following a link planted as the
// file itself, and only when no link of any kind led there: otherwise a program that may run
// elevated (Zonewatch) would write, or empty, whatever file another user's link points to.
// A file this open made is removed again when it turns out to lie elsewhere.
UniqueFileHandle openPlainFile(const wchar_t* path) noexcept {
    constexpr DWORD kFlags = FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT;
    bool made = false;
    UniqueFileHandle file(
        ::CreateFileW(path, GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, kFlags, nullptr));
    if (!file && ::GetLastError() == ERROR_FILE_NOT_FOUND) {
        // Made here, with the right to remove it again.
        made = true;
        file.reset(
            ::CreateFileW(path, GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW, kFlags, nullptr));
    }
    if (!file) {
        return file;
    }
    if (!isPlainFileAt(file.get(), path)) {
        if (made) {
            FILE_DISPOSITION_INFO remove = {TRUE};
            ::SetFileInformationByHandle(file.get(), FileDispositionInfo, &remove, sizeof remove);
        }
        file.reset();
        ::SetLastError(ERROR_CANT_ACCESS_FILE);
    }
    return file;
}

// The log file as a text stream in `mode` ("w" empties it, "a" appends), or null. Only the
// file named is written (see openPlainFile). Missing folders on the way are made only inside
// the user's own profile: elsewhere, in a shared folder an administrator named, a folder
// another user made in their place could hold a link.
FILE* openLogFile(const wchar_t* mode) noexcept {
    wchar_t expanded[MAX_PATH] = {};
    const DWORD length = ::ExpandEnvironmentStringsW(logFileSetting(), expanded, MAX_PATH);
    if (length == 0 || length > MAX_PATH) {
        return nullptr;
    }
    // "..", "." and "/" resolved, so that the path compared is the one opened.
    wchar_t path[MAX_PATH] = {};
    wchar_t* fileName = nullptr;
    const DWORD fullLength = ::GetFullPathNameW(expanded, MAX_PATH, path, &fileName);
    if (fullLength == 0 || fullLength >= MAX_PATH || !fileName) {
        return nullptr;
    }
    UniqueFileHandle file = openPlainFile(path);
    if (!file && ::GetLastError() == ERROR_PATH_NOT_FOUND) {
        wchar_t folder[MAX_PATH] = {};
        // The folder without its final backslash.
        std::wcsncpy(folder, path, static_cast<size_t>(fileName - path) - 1);
        if (isInsideOwnProfile(folder)) {
            createFolderChain(folder);
            file = openPlainFile(path);
        }
    }
    if (!file) {
        return nullptr;
    }
    const bool append = mode[0] == L'a';
    if (!append && !::SetEndOfFile(file.get())) {
        return nullptr;
    }
    const int descriptor = _open_osfhandle(reinterpret_cast<intptr_t>(file.get()),
                                           _O_WRONLY | _O_TEXT | (append ? _O_APPEND : 0));
    if (descriptor < 0) {
        return nullptr;
    }
    (void)file.release(); // the descriptor owns it now
    FILE* stream = _wfdopen(descriptor, mode);
    if (!stream) {
        _close(descriptor);
    }
    return stream;
}

struct KeptOpenLog {
    FILE* stream;
    bool flush;
};

KeptOpenLog keptOpenLog = {nullptr, false};

void closeKeptOpenLog() {
    if (keptOpenLog.stream) {
        std::fclose(keptOpenLog.stream);
    }
    keptOpenLog = {nullptr, false};
}

// Opened on the first line of the process and never retried.
KeptOpenLog& obtainKeptOpenLog() noexcept {
    static const bool opened = [] {
        keptOpenLog.flush = flushEachLine();
        keptOpenLog.stream = openLogFile(L"w");
        std::atexit(closeKeptOpenLog);
        return true;
    }();
    (void)opened;
    return keptOpenLog;
}

// The appended file is opened without sharing for each line: two threads of this process
// would meet in the open and one line would be lost, or two swapped. Its lines go out one at a
// time; a line waits only for another line of the same process.
SRWLOCK appendLock = SRWLOCK_INIT;

class AppendTurn {
public:
    AppendTurn() noexcept { ::AcquireSRWLockExclusive(&appendLock); }
    ~AppendTurn() { ::ReleaseSRWLockExclusive(&appendLock); }
    AppendTurn(const AppendTurn&) = delete;
    AppendTurn& operator=(const AppendTurn&) = delete;
};

void appendLine(const wchar_t* line) noexcept {
    const AppendTurn turn;
    if (FILE* stream = openLogFile(L"a")) {
        std::fputws(line, stream);
        std::fclose(stream);
    }
}

void emit(int target, const wchar_t* line) noexcept {
    switch (target) {
    case 1:
        writeDebugOutput(line);
        break;
    case 2: {
        KeptOpenLog& log = obtainKeptOpenLog();
        if (log.stream) {
            std::fputws(line, log.stream);
            if (log.flush) {
                std::fflush(log.stream);
            }
        }
        break;
    }
    case 3:
        appendLine(line);
        break;
    case 4:
        std::fputws(line, stderr);
        break;
    default:
        break;
    }
}

// Assembles and writes one line that passed the filter; apart from writeLog, so that a
// filtered statement does not pay for this frame.
__attribute__((noinline)) int writeLine(int target, const LogSite& site, const wchar_t* format,
                                        va_list args) noexcept {
    wchar_t timeStamp[64];
    formatTimeStamp(timeStamp, sizeof timeStamp / sizeof timeStamp[0]);

    const LogLineParts parts{logProfile().threadIdPrefix,
                             ::GetCurrentThreadId(),
                             timeStamp,
                             site.sourceFile,
                             fullSourcePath(),
                             site.line,
                             site.tag,
                             site.level,
                             site.function};
    wchar_t line[kLogLineChars] = {};
    const int length = assembleLogLine(line, parts, format, args);
    // The finished line goes out as it is, never as a format.
    emit(target, line);
    return length;
}

} // namespace

int writeLog(const LogSite& site, const wchar_t* format, ...) {
    const int target = destination();
    if (target == 0 || site.level > level()) {
        return 0;
    }
    va_list args;
    va_start(args, format);
    const int length = writeLine(target, site, format, args);
    va_end(args);
    return length;
}

LogScope::LogScope(const wchar_t* name, const LogSite& site) noexcept : name_(name), site_(site) {
    writeLog(site_, L"ENTER %s", name_);
}

LogScope::~LogScope() {
    writeLog(site_, L"LEAVE %s", name_);
}
