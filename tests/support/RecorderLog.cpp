/*
 * Places copies of the recorder program under the names tests expect, writes the side files that
 * steer a copy, and reads back the log the copy writes. Each side file and the log are found by
 * appending a suffix from Recorder.h to the program's full path. Parsing splits the log into
 * record blocks and window blocks. A window block is attached to the records with the same process
 * id that appear before it. settledRecorderRecords waits until no process runs from the path, so
 * the log it reads is complete.
 */
#include "RecorderLog.h"

#include "Recorder.h"
#include "TestSupport.h"
#include "UniqueHandle.h"

#include <gtest/gtest.h>
#include <tlhelp32.h>

#include <sstream>

namespace testing_support {

namespace {

// The first call only asks for the length in wide characters, and the second call fills a buffer
// of that length. Empty text returns early, so neither call runs with a length of zero.
std::wstring fromUtf8(const std::string& text) {
    if (text.empty()) {
        return {};
    }
    const int length =
        ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring result(static_cast<size_t>(length), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), result.data(),
                          length);
    return result;
}

// Undoes the recorder's %25, %0D and %0A.
std::string unescaped(const std::string& value) {
    std::string result;
    for (size_t i = 0; i < value.size(); ++i) {
        // Only the three codes the recorder writes are decoded. Any other % sequence is copied
        // unchanged, so "a%25b" becomes "a%b" while "%41" stays "%41".
        if (value[i] == '%' && i + 2 < value.size()) {
            const std::string code = value.substr(i + 1, 2);
            if (code == "25" || code == "0D" || code == "0A") {
                result += code == "25" ? '%' : code == "0D" ? '\r' : '\n';
                i += 2;
                continue;
            }
        }
        result += value[i];
    }
    return result;
}

// The suffix is added to the whole path rather than replacing its extension, so with ".log" the
// path C:\x\WinDVD.exe becomes C:\x\WinDVD.exe.log.
std::filesystem::path withSuffix(const std::filesystem::path& program, const wchar_t* suffix) {
    return std::filesystem::path(program.wstring() + suffix);
}

} // namespace

std::vector<RecorderRecord> parseRecorderLog(const std::string& text) {
    std::vector<RecorderRecord> records;
    std::istringstream in(text);
    std::string line;
    RecorderRecord record;
    // Lines outside a block are skipped. A record joins the result only at its "end" line, which
    // is how an unfinished last record is left out.
    enum class Block { None, Record, Window } block = Block::None;
    DWORD windowProcess = 0;
    std::string windowMessage;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        if (line == "record") {
            // A new "record" line starts a fresh record even if the previous block never reached
            // "end", so that unfinished block is discarded.
            record = RecorderRecord{};
            block = Block::Record;
            continue;
        }
        if (line == "window") {
            windowProcess = 0;
            windowMessage.clear();
            block = Block::Window;
            continue;
        }
        if (block == Block::None) {
            continue;
        }
        if (line == "end") {
            if (block == Block::Record) {
                records.push_back(record);
            } else {
                // The window block is matched by pid against records already pushed. With no
                // match, its message is dropped; with several records of one pid, each of them
                // gets the message.
                for (RecorderRecord& started : records) {
                    if (started.processId == windowProcess) {
                        started.windowMessages.push_back(windowMessage);
                    }
                }
            }
            block = Block::None;
            continue;
        }
        // Lines without '=' are ignored. The key ends at the first '=', so the value may itself
        // contain '='.
        const size_t equals = line.find('=');
        if (equals == std::string::npos) {
            continue;
        }
        const std::string key = line.substr(0, equals);
        const std::string value = unescaped(line.substr(equals + 1));
        if (block == Block::Window) {
            if (key == "pid") {
                windowProcess = static_cast<DWORD>(std::stoul(value));
            } else if (key == "message") {
                windowMessage = value;
            }
            continue;
        }
        if (key == "pid") {
            record.processId = static_cast<DWORD>(std::stoul(value));
        } else if (key == "bits") {
            record.bits = std::stoi(value);
        } else if (key == "folder") {
            record.folder = fromUtf8(value);
        } else if (key == "command") {
            record.commandLine = fromUtf8(value);
        } else if (key == "arguments") {
            record.arguments = fromUtf8(value);
        } else if (key == "foreground") {
            record.foreground = static_cast<std::uintptr_t>(std::stoull(value));
        } else if (key == "created") {
            record.created = std::stoull(value);
        } else if (key == "startupFlags") {
            // startupFlags is read in hexadecimal, while every other number is read in decimal.
            record.startupFlags = static_cast<DWORD>(std::stoul(value, nullptr, 16));
        } else if (key == "showWindow") {
            record.showWindow = static_cast<WORD>(std::stoul(value));
        } else if (key == "error") {
            record.errors.push_back(fromUtf8(value));
        }
    }
    return records;
}

std::vector<RecorderRecord> recorderRecords(const std::filesystem::path& program) {
    return parseRecorderLog(readFile(withSuffix(program, recorder::kLogSuffix)));
}

std::vector<RecorderRecord> awaitRecorderRecords(const std::filesystem::path& program, size_t count,
                                                 DWORD timeoutMs) {
    std::vector<RecorderRecord> records;
    waitUntil(
        [&] {
            // The whole log is read and parsed again on each poll, so the result is whatever the
            // last poll saw, even when the timeout ran out.
            records = recorderRecords(program);
            return records.size() >= count;
        },
        timeoutMs);
    return records;
}

namespace {

std::wstring lowerCase(std::wstring text) {
    ::CharLowerBuffW(text.data(), static_cast<DWORD>(text.size()));
    return text;
}

// Whether a process runs from `program` (its full path, compared without regard to case).
bool runsFrom(const std::filesystem::path& program) {
    const UniqueFileHandle snapshot(::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    if (!snapshot) {
        return false;
    }
    const std::wstring wanted = lowerCase(program.wstring());
    const std::wstring name = lowerCase(program.filename().wstring());
    PROCESSENTRY32W entry = {};
    entry.dwSize = sizeof entry;
    for (BOOL more = ::Process32FirstW(snapshot.get(), &entry); more;
         more = ::Process32NextW(snapshot.get(), &entry)) {
        if (lowerCase(entry.szExeFile) != name) {
            continue;
        }
        const UniqueHandle process(
            ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, entry.th32ProcessID));
        wchar_t image[MAX_PATH * 4] = {};
        DWORD size = MAX_PATH * 4;
        if (process && ::QueryFullProcessImageNameW(process.get(), 0, image, &size) &&
            lowerCase(image) == wanted) {
            return true;
        }
    }
    return false;
}

} // namespace

std::vector<RecorderRecord> settledRecorderRecords(const std::filesystem::path& program,
                                                   DWORD timeoutMs) {
    // Running out of time fails the current test through EXPECT_TRUE, but the records found so far
    // are still returned.
    EXPECT_TRUE(waitUntil([&] { return !runsFrom(program); }, timeoutMs))
        << program.string() << " still runs";
    return recorderRecords(program);
}

bool placeRecorder(const std::filesystem::path& program, int bits) {
    // Any value of bits other than 64 picks the 32-bit recorder.
    return copyInto(bits == 64 ? bin64Path(L"recorder.exe") : binPath(L"recorder.exe"), program);
}

void setRecorderExitCode(const std::filesystem::path& program, DWORD code) {
    writeFile(withSuffix(program, recorder::kExitCodeSuffix), std::to_string(code));
}

void setRecorderDelay(const std::filesystem::path& program, DWORD milliseconds) {
    writeFile(withSuffix(program, recorder::kDelaySuffix), std::to_string(milliseconds));
}

void setRecorderWindow(const std::filesystem::path& program, const std::wstring& windowClass,
                       DWORD hangMs) {
    writeFile(withSuffix(program, recorder::kWindowSuffix),
              std::string(windowClass.begin(), windowClass.end()));
    // A zero hangMs writes no hang file.
    if (hangMs > 0) {
        writeFile(withSuffix(program, recorder::kHangSuffix), std::to_string(hangMs));
    }
}

} // namespace testing_support
