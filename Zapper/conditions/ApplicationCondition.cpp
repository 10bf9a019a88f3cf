/*
 * Checks a record's window condition: setCmdInfo splits the condition text into class, title and a
 * third field, and isMatch tests them against the foreground window, its parent, or a top-level
 * window found by class and title.
 */
#include "Conditions.h"

namespace {

bool classNameIs(HWND window, const std::wstring& className) {
    wchar_t name[MAX_PATH] = {};
    if (::GetClassNameW(window, name, MAX_PATH) == 0) {
        return false;
    }
    // Class names compare case-insensitively, and a window whose class cannot be read never
    // matches.
    return ::lstrcmpiW(name, className.c_str()) == 0;
}

} // namespace

HRESULT ApplicationCondition::setCmdInfo(CmdInfo* cmdInfo) noexcept {
    if (!cmdInfo) {
        return kConditionNoRecord;
    }
    cmdInfo_ = cmdInfo;
    Context fields;
    fields.line = cmdInfo->ConditionParam;
    // A field that fails to read returns its code at once, with cmdInfo_ already set and the later
    // fields left unread.
    for (std::wstring* field : {&className_, &title_, &extra_}) {
        const HRESULT result = fields.getNextToken(*field);
        if (FAILED(result)) {
            return result;
        }
    }
    return S_OK;
}

bool ApplicationCondition::foregroundClassMatches() const {
    const HWND foreground = ::GetForegroundWindow();
    return foreground && classNameIs(foreground, className_);
}

bool ApplicationCondition::parentClassMatches() const {
    const HWND foreground = ::GetForegroundWindow();
    if (!foreground) {
        return false;
    }
    const HWND parent = ::GetParent(foreground);
    return parent && classNameIs(parent, className_);
}

HWND ApplicationCondition::findWindow() const {
    // An empty class or title is passed as null, which FindWindowW treats as matching any.
    return ::FindWindowW(className_.empty() ? nullptr : className_.c_str(),
                         title_.empty() ? nullptr : title_.c_str());
}

int ApplicationCondition::isMatch() {
    if (!cmdInfo_) {
        return 0;
    }
    const DWORD bits = cmdInfo_->Condition;
    const bool negate = cmdInfo_->ConditionMode == 1;
    // The selected sub-tests are alternatives, and the first that holds after negation returns 1.
    // With ConditionMode 1 and bits 0x05, a foreground window of another class returns 1 before
    // the window search is tried.
    auto holds = [&](bool result) { return negate ? !result : result; };

    if ((bits & kForegroundClass) && holds(foregroundClassMatches())) {
        return 1;
    }
    if ((bits & kParentClass) && holds(parentClassMatches())) {
        return 1;
    }
    if ((bits & kWindowExists) && holds(findWindow() != nullptr)) {
        return 1;
    }
    if (bits & kWindowMaximized) {
        const HWND window = findWindow();
        if (holds(window && (::GetWindowLongW(window, GWL_STYLE) & WS_MAXIMIZE))) {
            return 1;
        }
    }
    if (bits & kWindowMinimized) {
        const HWND window = findWindow();
        if (holds(window && (::GetWindowLongW(window, GWL_STYLE) & WS_MINIMIZE))) {
            return 1;
        }
    }
    return 0;
}
