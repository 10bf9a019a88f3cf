/*
 * Names virtual-key codes as people know them and writes a key command's chords in words, such as
 * "Ctrl+R, then Enter". keyName names one code, chordsText joins a command's chords, and
 * describeKeys first runs raw key text through a KeyCommand, so the chords named are those
 * KeyCommand reads from it.
 */
#include "KeyNames.h"

#include "CheckText.h"
#include "TableCheck.h"

#include <algorithm>
#include <cwchar>
#include <map>

namespace tablecheck {

namespace {

// The order of tests matters: digits, letters and function keys are worked out from their code
// before the table is asked, and any code none of these name falls through to its number.
std::wstring keyName(std::uint16_t key) {
    // Static, so the table is built once, on the first call, and shared by every later call.
    static const std::map<std::uint16_t, const wchar_t*> names = {
        {VK_BACK, L"Backspace"},
        {VK_TAB, L"Tab"},
        {VK_RETURN, L"Enter"},
        {VK_SHIFT, L"Shift"},
        {VK_CONTROL, L"Ctrl"},
        {VK_MENU, L"Alt"},
        {VK_PAUSE, L"Pause"},
        {VK_ESCAPE, L"Esc"},
        {VK_SPACE, L"Space"},
        {VK_PRIOR, L"PageUp"},
        {VK_NEXT, L"PageDown"},
        {VK_END, L"End"},
        {VK_HOME, L"Home"},
        {VK_LEFT, L"Left"},
        {VK_UP, L"Up"},
        {VK_RIGHT, L"Right"},
        {VK_DOWN, L"Down"},
        {VK_INSERT, L"Insert"},
        {VK_DELETE, L"Delete"},
        {VK_LWIN, L"Win"},
        {VK_RWIN, L"RightWin"},
        {VK_APPS, L"Menu"},
        {VK_SLEEP, L"Sleep"},
        {VK_BROWSER_BACK, L"BrowserBack"},
        {VK_BROWSER_FORWARD, L"BrowserForward"},
        {VK_BROWSER_REFRESH, L"BrowserRefresh"},
        {VK_BROWSER_STOP, L"BrowserStop"},
        {VK_BROWSER_SEARCH, L"BrowserSearch"},
        {VK_BROWSER_FAVORITES, L"BrowserFavorites"},
        {VK_BROWSER_HOME, L"BrowserHome"},
        {VK_VOLUME_MUTE, L"VolumeMute"},
        {VK_VOLUME_DOWN, L"VolumeDown"},
        {VK_VOLUME_UP, L"VolumeUp"},
        {VK_MEDIA_NEXT_TRACK, L"NextTrack"},
        {VK_MEDIA_PREV_TRACK, L"PreviousTrack"},
        {VK_MEDIA_STOP, L"MediaStop"},
        {VK_MEDIA_PLAY_PAUSE, L"PlayPause"},
        {VK_LAUNCH_MAIL, L"Mail"},
        {VK_LAUNCH_MEDIA_SELECT, L"MediaSelect"},
        {VK_OEM_PLUS, L"Plus"},
        {VK_OEM_MINUS, L"Minus"},
    };
    // The virtual-key codes of the digits and letters are their own characters, so the code itself
    // is the name.
    if ((key >= '0' && key <= '9') || (key >= 'A' && key <= 'Z')) {
        return std::wstring(1, static_cast<wchar_t>(key));
    }
    // VK_F1 to VK_F24 run in one unbroken range, so VK_F1 + 4 gives "F5".
    if (key >= VK_F1 && key <= VK_F24) {
        return L"F" + std::to_wstring(key - VK_F1 + 1);
    }
    const auto found = names.find(key);
    if (found != names.end()) {
        return found->second;
    }
    // A code with no name is written as "key " and its number in hexadecimal, through hex with a
    // width of 2.
    return L"key " + hex(key, 2);
}

} // namespace

// The keys of one chord join with "+", and the chords join with ", then ", in the order the
// command sends them.
std::wstring chordsText(const KeyCommand& command) {
    std::vector<std::wstring> chords;
    for (const std::vector<std::uint16_t>& chord : command.chords()) {
        std::vector<std::wstring> names;
        for (std::uint16_t key : chord) {
            names.push_back(keyName(key));
        }
        chords.push_back(joined(names, L"+"));
    }
    return joined(chords, L", then ");
}

std::wstring describeKeys(const std::wstring& keyText) {
    CmdInfo record;
    // Text longer than kCmdParamChars - 1 characters is cut to that length, so the copy never
    // fills the whole field.
    const size_t length = std::min(keyText.size(), kCmdParamChars - 1);
    std::wmemcpy(record.CmdParam, keyText.c_str(), length);
    KeyCommand command;
    (void)command.setCmdInfo(&record);
    return chordsText(command);
}

} // namespace tablecheck
