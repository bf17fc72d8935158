/*
 * Asks for a new name in a modal dialog built from a template in memory. askNewName passes a state
 * on its own stack to the dialog procedure, which keeps the pointer with the window, fills the
 * edit box from it and, on OK, writes the text back before closing. The call returns only once the
 * dialog has ended, so the state outlives its use there.
 */
#include "codeedit/RenameDialog.h"

#include "output/DialogTemplate.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {

struct DialogState {
    std::wstring name;
};

// The template, built in memory: a caption, a label, the edit box, OK and Cancel.
DialogTemplate renameTemplate() {
    DialogTemplate dialog(DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU, 0, 220, 62, kRenameDialogTitle, 9, L"Segoe UI");
    dialog.item(0x0082, SS_LEFT, 0, 7, 7, 206, 9, L"New name:");
    dialog.item(0x0081, ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, kRenameNameControl, 7, 18, 206, 13, L"");
    dialog.item(0x0080, BS_DEFPUSHBUTTON | WS_TABSTOP, IDOK, 109, 40, 50, 14, L"OK");
    dialog.item(0x0080, BS_PUSHBUTTON | WS_TABSTOP, IDCANCEL, 163, 40, 50, 14, L"Cancel");
    return dialog;
}

// In the middle of the editor's window (DS_CENTER would take the screen's), kept on its monitor.
void centreOnOwner(HWND dialog) {
    const HWND owner = GetWindow(dialog, GW_OWNER);
    RECT around = {}, own = {};
    if (owner == nullptr || !GetWindowRect(owner, &around) || !GetWindowRect(dialog, &own)) return;
    const LONG width = own.right - own.left, height = own.bottom - own.top;
    // With an owner from 100 to 1100 and a dialog 300 wide, left is (100 + 1100 - 300) / 2 = 450.
    LONG left = (around.left + around.right - width) / 2;
    LONG top = (around.top + around.bottom - height) / 2;
    MONITORINFO monitor = {};
    monitor.cbSize = sizeof(monitor);
    if (GetMonitorInfoW(MonitorFromWindow(owner, MONITOR_DEFAULTTONEAREST), &monitor)) {
        const RECT& work = monitor.rcWork;
        // The outer max wins when the dialog is larger than the work area: its left and top edges,
        // with the caption, stay visible.
        left = std::max(work.left, std::min(left, work.right - width));
        top = std::max(work.top, std::min(top, work.bottom - height));
    }
    SetWindowPos(dialog, nullptr, left, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

INT_PTR CALLBACK dialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG: {
        centreOnOwner(dialog);
        // The pointer is stored for the later WM_COMMAND, which does not get it as a parameter.
        SetWindowLongPtrW(dialog, DWLP_USER, lParam);
        const auto* state = reinterpret_cast<const DialogState*>(lParam);
        const HWND edit = GetDlgItem(dialog, kRenameNameControl);
        SetWindowTextW(edit, state->name.c_str());
        SetFocus(edit);
        SendMessageW(edit, EM_SETSEL, 0, -1);  // the whole name selected
        return FALSE;                           // the focus is set
    }
    case WM_COMMAND:
        if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) {
            if (LOWORD(wParam) == IDOK) {
                auto* state = reinterpret_cast<DialogState*>(GetWindowLongPtrW(dialog, DWLP_USER));
                const HWND edit = GetDlgItem(dialog, kRenameNameControl);
                // One more character makes room for the NUL. For "count" the buffer has 6, the
                // call returns 5, and the resize cuts the NUL off again.
                std::wstring name(static_cast<size_t>(GetWindowTextLengthW(edit)) + 1, L'\0');
                name.resize(static_cast<size_t>(GetWindowTextW(edit, name.data(), static_cast<int>(name.size()))));
                state->name = name;
            }
            // The button's id becomes the dialog's result; Escape arrives as IDCANCEL and leaves
            // the state as it was.
            EndDialog(dialog, LOWORD(wParam));
            return TRUE;
        }
        return FALSE;
    default:
        return FALSE;
    }
}

}  // namespace

bool askNewName(HWND owner, const std::wstring& current, std::wstring& chosen) {
    static const DialogTemplate kTemplate = renameTemplate();
    DialogState state{current};
    HINSTANCE module = nullptr;
    // Finds the module that holds this code, which in a plugin is the DLL and not the editor's
    // program. The reference count is unchanged, so there is nothing to release.
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&dialogProc), &module);
    const INT_PTR result = DialogBoxIndirectParamW(module, kTemplate.get(), owner, dialogProc,
                                                   reinterpret_cast<LPARAM>(&state));
    // A dialog that could not be created returns something other than IDOK and so counts as
    // cancelled; chosen is written only on success.
    if (result != IDOK || state.name.empty() || state.name == current) return false;
    chosen = state.name;
    return true;
}
