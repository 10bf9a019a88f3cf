/*
 * Tests a record's window condition against the windows open now. setCmdInfo reads the class,
 * title and extra texts from the record's parameter. isMatch then tries each selected test in a
 * fixed order, with the record's negation applied per test, and answers 1 at the first that holds.
 * When a witness is set, it records what was seen.
 */
#include "Conditions.h"

#include "WindowTexts.h"

namespace {

std::wstring classOf(HWND window) {
    // A name longer than the buffer is cut; a failed call leaves an empty string.
    wchar_t name[MAX_PATH] = {};
    ::GetClassNameW(window, name, MAX_PATH);
    return name;
}

std::wstring titleOf(HWND window) {
    wchar_t title[MAX_PATH] = {};
    ::GetWindowTextW(window, title, MAX_PATH);
    return title;
}

bool classNameIs(HWND window, const std::wstring& className) {
    wchar_t name[MAX_PATH] = {};
    if (::GetClassNameW(window, name, MAX_PATH) == 0) {
        return false;
    }
    // The comparison ignores case.
    return ::lstrcmpiW(name, className.c_str()) == 0;
}

} // namespace

HRESULT ApplicationCondition::setCmdInfo(CmdInfo* cmdInfo) noexcept {
    // A null record leaves the earlier record and texts in place.
    if (!cmdInfo) {
        return kConditionNoRecord;
    }
    cmdInfo_ = cmdInfo;
    WindowTexts texts;
    const HRESULT result = readWindowTexts(cmdInfo->ConditionParam, texts);
    // The texts are copied even when reading fails, so a later isMatch uses whatever was read.
    className_ = texts.className;
    title_ = texts.title;
    extra_ = texts.extra;
    if (FAILED(result) && witness_) {
        witness_->windowTextUnreadable = true;
    }
    return result;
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
    // An empty text becomes null, which FindWindowW treats as any class or title.
    return ::FindWindowW(className_.empty() ? nullptr : className_.c_str(),
                         title_.empty() ? nullptr : title_.c_str());
}

void ApplicationCondition::witnessWindows() const {
    witness_->windowAsked = true;
    witness_->className = className_;
    witness_->title = title_;
    const HWND foreground = ::GetForegroundWindow();
    witness_->frontWindow = foreground != nullptr;
    if (foreground) {
        witness_->frontClass = classOf(foreground);
        witness_->frontTitle = titleOf(foreground);
        const HWND parent = ::GetParent(foreground);
        witness_->frontParent = parent != nullptr;
        witness_->parentClass = parent ? classOf(parent) : std::wstring();
    }
    const HWND window = findWindow();
    witness_->windowFound = window != nullptr;
    witness_->windowStyle = window ? static_cast<DWORD>(::GetWindowLongW(window, GWL_STYLE)) : 0;
}

int ApplicationCondition::isMatch() {
    if (!cmdInfo_) {
        return 0;
    }
    if (witness_) {
        witnessWindows();
    }
    // Each selected test stands on its own. For example, with the foreground-class and
    // window-exists bits negated, a matching foreground class with no window found still returns 1
    // through the second test.
    const DWORD bits = cmdInfo_->Condition;
    const bool negate = cmdInfo_->ConditionMode == kConditionNegated;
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
        // Each test searches again, so the window can differ from one test to the next.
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
