/*
 * Wraps Zapper's main dialog for tests. It either owns a dialog object with no window, or creates
 * a hidden window whose start-up is skipped. It loads a button table from text lines and runs the
 * test button through the dialog's command path. tableLine builds one such Play line, with one
 * group of fields per record.
 */
#include "TestDispatcher.h"

#include "ButtonLine.h"

#include <cwchar>

namespace {

// Zapper's main window without its start-up; the test owns the object, not the window.
class IdleZapperDlg : public CZapperDlg {
protected:
    BOOL OnInitDialog() override { return TRUE; }
    void PostNcDestroy() override {}
};

std::wstring hex(DWORD value) {
    wchar_t text[16] = {};
    // Uppercase hex with no prefix, so 0xB2 becomes "B2". Sixteen characters hold all eight digits
    // of a DWORD.
    std::swprintf(text, 16, L"%lX", static_cast<unsigned long>(value));
    return text;
}

std::wstring field(const std::wstring& text) {
    // A field containing a comma is quoted: a,b becomes "a,b". Other text passes unchanged.
    return text.find(L',') == std::wstring::npos ? text : L"\"" + text + L"\"";
}

} // namespace

std::wstring tableLine(const std::vector<TestRecord>& records) {
    std::wstring line = L"Play,B0,C,1";
    for (const TestRecord& record : records) {
        // Each record appends eight fields: 0, 0, condition, mode, parameter, 0, command type,
        // command parameter.
        line += L",0,0," + hex(record.condition) + L"," + hex(record.conditionMode) + L"," +
                field(record.conditionParam) + L",0," + hex(record.cmdType) + L"," +
                field(record.cmdParam);
    }
    return line;
}

TestDispatcher::TestDispatcher(Window window) {
    if (window == Window::None) {
        dialog_ = std::make_unique<CZapperDlg>();
        return;
    }
    auto idle = std::make_unique<IdleZapperDlg>();
    idle->Create(kMainDialogTemplate, nullptr);
    dialog_ = std::move(idle);
}

TestDispatcher::~TestDispatcher() {
    // Window::None never creates a window, so no handle exists to destroy.
    if (dialog_->GetSafeHwnd()) {
        dialog_->DestroyWindow();
    }
}

bool TestDispatcher::setTable(const std::vector<std::wstring>& lines) {
    // If a line fails to parse, the lines before it stay in the table and the failed one is
    // dropped.
    clearButtonTable(dialog_->buttonTable());
    for (const std::wstring& text : lines) {
        auto button = std::make_unique<ButtonInfo>();
        if (!parseButtonLine(text, *button)) {
            return false;
        }
        dialog_->buttonTable().push_back(std::move(button));
    }
    return true;
}

HRESULT TestDispatcher::press() {
    dialog_->setReleased(0);
    return dialog_->executeCommand(kTestButton);
}
