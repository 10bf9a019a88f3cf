// The few platform types and calls that the fuzzed parsers name, for a native Linux build with
// clang's sanitizers. It stands first on the include path of that build only, so the parsers
// compile from the very files the Windows build compiles. Widths follow the 32-bit Windows
// build: DWORD, LONG and HRESULT are 32 bits here too, so that result codes keep their sign.
// wchar_t stays the native 32-bit type; the targets only ever store UTF-16 code units in it.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cwchar>

using BYTE = std::uint8_t;
using WORD = std::uint16_t;
using DWORD = std::uint32_t;
using UINT = unsigned int;
using LONG = std::int32_t;
using BOOL = int;
using HRESULT = std::int32_t;
using ULONG_PTR = std::uintptr_t;
using HANDLE = void*;
using HKEY = struct NativeKey*;
using HMODULE = struct NativeModule*;
using HWND = struct NativeWindow*;
using LPWSTR = wchar_t*;
using LPCWSTR = const wchar_t*;
using LPSTR = char*;
using LPCSTR = const char*;
using LPBOOL = BOOL*;

#define WINAPI
#define TRUE 1
#define FALSE 0
#define MAX_PATH 260
#define INVALID_HANDLE_VALUE (reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(-1)))

#define S_OK static_cast<HRESULT>(0)
#define E_FAIL static_cast<HRESULT>(0x80004005u)
#define E_POINTER static_cast<HRESULT>(0x80004003u)
#define SUCCEEDED(hr) (static_cast<HRESULT>(hr) >= 0)
#define FAILED(hr) (static_cast<HRESULT>(hr) < 0)

// Keyboard input records, as the key command builds them.
#define INPUT_KEYBOARD 1
#define KEYEVENTF_KEYUP 0x0002
struct KEYBDINPUT {
    WORD wVk;
    WORD wScan;
    DWORD dwFlags;
    DWORD time;
    ULONG_PTR dwExtraInfo;
};
struct INPUT {
    DWORD type;
    union {
        KEYBDINPUT ki;
    };
};

// Registry value types and the virtual-key codes the table checker names.
#define REG_NONE 0
#define REG_SZ 1
#define REG_EXPAND_SZ 2
#define REG_DWORD 4
#define VK_APPS 0x5D
#define VK_BACK 0x08
#define VK_BROWSER_BACK 0xA6
#define VK_BROWSER_FAVORITES 0xAB
#define VK_BROWSER_FORWARD 0xA7
#define VK_BROWSER_HOME 0xAC
#define VK_BROWSER_REFRESH 0xA8
#define VK_BROWSER_SEARCH 0xAA
#define VK_BROWSER_STOP 0xA9
#define VK_CONTROL 0x11
#define VK_DELETE 0x2E
#define VK_DOWN 0x28
#define VK_END 0x23
#define VK_ESCAPE 0x1B
#define VK_F1 0x70
#define VK_F24 0x87
#define VK_HOME 0x24
#define VK_INSERT 0x2D
#define VK_LAUNCH_MAIL 0xB4
#define VK_LAUNCH_MEDIA_SELECT 0xB5
#define VK_LEFT 0x25
#define VK_LWIN 0x5B
#define VK_MEDIA_NEXT_TRACK 0xB0
#define VK_MEDIA_PLAY_PAUSE 0xB3
#define VK_MEDIA_PREV_TRACK 0xB1
#define VK_MEDIA_STOP 0xB2
#define VK_MENU 0x12
#define VK_NEXT 0x22
#define VK_OEM_MINUS 0xBD
#define VK_OEM_PLUS 0xBB
#define VK_PAUSE 0x13
#define VK_PRIOR 0x21
#define VK_RETURN 0x0D
#define VK_RIGHT 0x27
#define VK_RWIN 0x5C
#define VK_SHIFT 0x10
#define VK_SLEEP 0x5F
#define VK_SPACE 0x20
#define VK_TAB 0x09
#define VK_UP 0x26
#define VK_VOLUME_DOWN 0xAE
#define VK_VOLUME_MUTE 0xAD
#define VK_VOLUME_UP 0xAF

// Case-insensitive comparison, the platform's for these names.
int lstrcmpiW(const wchar_t* a, const wchar_t* b);

void OutputDebugStringW(const wchar_t* text);
BOOL IsDebuggerPresent();

// The process's crash handler: taken and never called here.
struct EXCEPTION_POINTERS;
using LPTOP_LEVEL_EXCEPTION_FILTER = LONG (*)(EXCEPTION_POINTERS* exception);
#define EXCEPTION_CONTINUE_SEARCH 0
LPTOP_LEVEL_EXCEPTION_FILTER SetUnhandledExceptionFilter(LPTOP_LEVEL_EXCEPTION_FILTER filter);

// The process heap: calloc and free underneath, so that the sanitizer sees every block.
#define HEAP_ZERO_MEMORY 0x00000008
HANDLE GetProcessHeap();
void* HeapAlloc(HANDLE heap, DWORD flags, std::size_t bytes);
BOOL HeapFree(HANDLE heap, DWORD flags, void* block);

// Code pages: UTF-8 as the platform converts it, and one single-byte page standing for the
// OEM and ANSI pages (U+0000 to U+00FF one to one; anything else has no form in it).
#define CP_ACP 0
#define CP_OEMCP 1
#define CP_UTF7 65000
#define CP_UTF8 65001
#define WC_NO_BEST_FIT_CHARS 0x00000400
UINT GetOEMCP();
UINT GetACP();
int WideCharToMultiByte(UINT codePage, DWORD flags, const wchar_t* wide, int wideChars, char* bytes,
                        int byteCount, const char* defaultChar, BOOL* usedDefault);
int MultiByteToWideChar(UINT codePage, DWORD flags, const char* bytes, int byteCount, wchar_t* wide,
                        int wideChars);

// Releasers named by the owners of common/UniqueHandle.h; the fuzzed code holds none of these.
BOOL CloseHandle(HANDLE handle);
LONG RegCloseKey(HKEY key);
BOOL FreeLibrary(HMODULE module);
BOOL FindClose(HANDLE handle);

// The runtime's wide formatting as the Windows build has it: "%s" and "%c" take wide text.
int _vsnwprintf(wchar_t* buffer, std::size_t count, const wchar_t* format, va_list args);
int _snwprintf(wchar_t* buffer, std::size_t count, const wchar_t* format, ...);
int _wtoi(const wchar_t* text);
