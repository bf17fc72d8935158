#include "output/DockingDlgInterface.h"

#include "host/NppRecords.h"

#include <shlwapi.h>

#include <cwchar>
#include <iterator>

void DockingDlgInterface::init(HINSTANCE module, HWND parent) {
    StaticDialog::init(module, parent);
    if (GetModuleFileNameW(module, moduleName_, static_cast<DWORD>(std::size(moduleName_))) == 0) {
        moduleName_[0] = L'\0';
    }
    // PathFindFileNameW points into the same buffer; the tail moves to its front, NUL included.
    const wchar_t* fileName = PathFindFileNameW(moduleName_);
    std::wmemmove(moduleName_, fileName, std::wcslen(fileName) + 1);
}

void DockingDlgInterface::display(bool toShow) const {
    // The docking manager's answer is not looked at.
    SendMessageW(parent_, toShow ? NPPM_DMMSHOW : NPPM_DMMHIDE, 0, reinterpret_cast<LPARAM>(self_));
}

INT_PTR DockingDlgInterface::dialogProc(UINT /*message*/, WPARAM /*wParam*/, LPARAM /*lParam*/) {
    return FALSE;
}

void DockingDlgInterface::showDocked(HWND hostWindow, int commandIndex) {
    parent_ = hostWindow;
    if (!isCreated()) {
        create(dialogId_);
        // Without a window there is nothing to register or show; the next call tries again.
        if (!isCreated()) return;
        GetWindowTextW(self_, dockingName_, static_cast<int>(std::size(dockingName_)));
        tTbData data = {};
        data.hClient = self_;
        data.pszName = dockingName_;
        data.dlgID = commandIndex;
        data.uMask = DWS_DF_CONT_RIGHT;
        data.pszModuleName = moduleName_;
        SendMessageW(parent_, NPPM_DMMREGASDCKDLG, 0, reinterpret_cast<LPARAM>(&data));
    }
    display(true);
}
