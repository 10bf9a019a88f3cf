// The text side of a hand-over: the request taken from the command line, its bytes on the
// pipe, and the reply Tilehop accepts. No device or pipe here, so it is tested in process.
#pragma once

#include "HeapBlock.h"

#include <windows.h>

#include <cstddef>

// The request buffer: 260 wide characters, terminator included.
constexpr std::size_t kRequestChars = MAX_PATH;
// What an empty command line asks for: leave the start screen for the desktop.
constexpr wchar_t kSwitchRequest[] = L"switch";
constexpr wchar_t kAcceptedReply[] = L"OK";
// The longest reply read from the service.
constexpr DWORD kReplyMaxBytes = 1024;

// Copies the command-line text, or "switch" when it is empty, into `buffer` of `bufferChars`
// zeroed characters. A text that does not fit is refused whole (false), never cut short.
[[nodiscard]] bool fillRequest(const wchar_t* commandLine, wchar_t* buffer,
                               std::size_t bufferChars) noexcept;

// The request in `codePage` with its terminating zero, in a new zeroed block; `byteCount`
// counts the zero. E_FAIL when the conversion fails or a character has no exact form in the
// code page: a path the service would receive with '?' in it names another file.
[[nodiscard]] HRESULT encodeRequest(const wchar_t* request, UINT codePage,
                                    UniqueHeapPtr<char>& bytes, DWORD& byteCount) noexcept;

// The reply bytes up to the first zero byte (all of them when there is none), converted from
// `codePage` into a new wide string; an empty reply gives an empty string.
[[nodiscard]] HRESULT decodeReply(const char* bytes, DWORD count, UINT codePage,
                                  UniqueHeapPtr<wchar_t>& text) noexcept;

// Only "OK" exactly, case included.
[[nodiscard]] bool isAcceptedReply(const wchar_t* reply) noexcept;
