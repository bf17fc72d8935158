#include "output/CmdDlg.h"

#include "host/NppRecords.h"
#include "resource.h"

#include <iterator>

namespace {

// A converted copy of the text up to its first NUL, where the edit control would end it anyway,
// so that the cut text still ends in its line end; empty when memory runs out.
std::wstring convertedCopy(const std::wstring& text) noexcept {
    try {
        std::wstring copy(text, 0, text.find(L'\0'));
        convertLineEnds(copy);
        return copy;
    } catch (...) {
        return std::wstring();
    }
}

}  // namespace

CmdDlg::CmdDlg() : DockingDlgInterface(IDD_CMD_OUTPUT) {}

// The kit's destructor removes and destroys the dialog if it was ever made.
CmdDlg::~CmdDlg() = default;

void CmdDlg::showDialog(HWND hostWindow, int commandIndex) {
    parent_ = hostWindow;
    if (!isCreated()) {
        tTbData data = {};
        create(dialogId_);
        // Without a window there is nothing to register or show; the next call tries again.
        if (!isCreated()) return;
        GetWindowTextW(self_, dockingName_, static_cast<int>(std::size(dockingName_)));
        data.hClient = self_;
        data.pszName = dockingName_;
        data.dlgID = commandIndex;
        data.uMask = DWS_DF_CONT_RIGHT;
        data.pszModuleName = moduleName_;
        SendMessageW(parent_, NPPM_DMMREGASDCKDLG, 0, reinterpret_cast<LPARAM>(&data));
    }
    display(true);
}

void CmdDlg::hideDialog() { display(false); }

void CmdDlg::setText(const std::wstring& text) {
    const std::wstring converted = convertedCopy(text);
    if (converted.empty() || !isCreated()) return;
    SetDlgItemTextW(self_, IDC_CMD_OUTPUT_EDIT, converted.c_str());
}

void CmdDlg::appendText(const std::wstring& text) {
    const std::wstring converted = convertedCopy(text);
    if (converted.empty() || !isCreated()) return;
    HWND edit = GetDlgItem(self_, IDC_CMD_OUTPUT_EDIT);
    const int length = GetWindowTextLengthW(edit);
    SendMessageW(edit, EM_SETSEL, static_cast<WPARAM>(length), static_cast<LPARAM>(length));
    SendMessageW(edit, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(converted.c_str()));
}

INT_PTR CmdDlg::dialogProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_SIZE) {
        if (wParam == SIZE_RESTORED) {
            // The outer rectangle, as the panel has always been laid out.
            RECT outer = {};
            if (GetWindowRect(self_, &outer)) {
                MoveWindow(GetDlgItem(self_, IDC_CMD_OUTPUT_EDIT), 0, 0, outer.right - outer.left,
                           outer.bottom - outer.top, TRUE);
            }
        }
        return FALSE;
    }
    DockingDlgInterface::dialogProc(message, wParam, lParam);
    return FALSE;
}
