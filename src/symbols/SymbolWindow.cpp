/*
 * Shows a popup with an edit box over a list and turns their messages into calls of onQuery and
 * onChoose. open creates the window or reuses one still there, and close destroys it; setRows and
 * query do nothing without one. Enter and Escape can come in two ways, as dialog commands in
 * dialogProc or as key messages in keysProc, which is hooked into both controls, and both ways end
 * in choose or close. Since onChoose may destroy the window, nothing uses it after that call.
 */
#include "symbols/SymbolWindow.h"

#include "output/DialogTemplate.h"

#include <commctrl.h>

#include <algorithm>

namespace {

constexpr UINT_PTR kKeysSubclassId = 1;

// Sizes are in dialog units, with a margin of 4: 4 + 252 leaves 4 of the 260, and 20 + 156 leaves
// 4 of the 180.
DialogTemplate symbolTemplate() {
    DialogTemplate dialog(WS_POPUP | WS_CAPTION | WS_SYSMENU, WS_EX_TOOLWINDOW, 260, 180, kSymbolWindowTitle, 9,
                          L"Segoe UI");
    dialog.item(0x0081, ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, kSymbolQueryControl, 4, 4, 252, 13, L"");
    // Without LBS_SORT the rows stay in the order added, so a row's number is its index in the
    // vector given to setRows. LBS_NOTIFY makes the list report double-clicks.
    dialog.item(0x0083, LBS_NOTIFY | LBS_NOINTEGRALHEIGHT | WS_VSCROLL | WS_HSCROLL | WS_BORDER | WS_TABSTOP,
                kSymbolListControl, 4, 20, 252, 156, L"");
    return dialog;
}

// Over the middle of the editor's window.
void centreOn(HWND window, HWND owner) {
    RECT around = {}, own = {};
    if (owner == nullptr || !GetWindowRect(owner, &around) || !GetWindowRect(window, &own)) return;
    // With the owner from 100 to 1300 and a window 400 wide, left is (100 + 1300 - 400) / 2 = 500,
    // which leaves 400 on each side.
    const LONG left = (around.left + around.right - (own.right - own.left)) / 2;
    const LONG top = (around.top + around.bottom - (own.bottom - own.top)) / 3;
    SetWindowPos(window, nullptr, std::max(left, around.left), std::max(top, around.top), 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

}  // namespace

SymbolWindow::~SymbolWindow() {
    // The controls' subclass lets go of this object before the kit destroys the window.
    if (!isCreated()) return;
    RemoveWindowSubclass(GetDlgItem(self_, kSymbolQueryControl), keysProc, kKeysSubclassId);
    RemoveWindowSubclass(GetDlgItem(self_, kSymbolListControl), keysProc, kKeysSubclassId);
}

void SymbolWindow::open(HWND editorWindow) {
    if (!isCreated()) {
        static const DialogTemplate kTemplate = symbolTemplate();
        HINSTANCE module = nullptr;
        // Finds the module that holds this code by an address inside it; a null module name would
        // give the host program's instead. The reference count is left as it was, so there is
        // nothing to free.
        GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                           reinterpret_cast<LPCWSTR>(&keysProc), &module);
        init(module, editorWindow);
        createFromTemplate(kTemplate.get());
        if (!isCreated()) return;
        for (int control : {kSymbolQueryControl, kSymbolListControl})
            SetWindowSubclass(GetDlgItem(self_, control), keysProc, kKeysSubclassId, reinterpret_cast<DWORD_PTR>(this));
        centreOn(self_, editorWindow);
    }
    // Setting the text sends EN_CHANGE before the call returns; the flag keeps dialogProc from
    // passing it to onQuery.
    filling_ = true;
    SetDlgItemTextW(self_, kSymbolQueryControl, L"");
    filling_ = false;
    SendDlgItemMessageW(self_, kSymbolListControl, LB_RESETCONTENT, 0, 0);
    ShowWindow(self_, SW_SHOW);
    SetForegroundWindow(self_);  // may be refused; the focus below is what matters
    SetFocus(GetDlgItem(self_, kSymbolQueryControl));
}

void SymbolWindow::close() {
    if (!isCreated()) return;
    // Unhooked first, so that the messages of the destruction do not reach keysProc.
    RemoveWindowSubclass(GetDlgItem(self_, kSymbolQueryControl), keysProc, kKeysSubclassId);
    RemoveWindowSubclass(GetDlgItem(self_, kSymbolListControl), keysProc, kKeysSubclassId);
    DestroyWindow(self_);  // WM_NCDESTROY lets the kit forget it
}

void SymbolWindow::setRows(const std::vector<std::wstring>& rows) {
    if (!isCreated()) return;
    const HWND list = GetDlgItem(self_, kSymbolListControl);
    // Painting is off while the rows are added, so a long list is not redrawn at each one;
    // switching it on again does not repaint, hence the InvalidateRect.
    SendMessageW(list, WM_SETREDRAW, FALSE, 0);
    SendMessageW(list, LB_RESETCONTENT, 0, 0);
    for (const std::wstring& row : rows) SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(row.c_str()));
    // -1 clears the selection, so with an empty list choose gets LB_ERR and does nothing.
    SendMessageW(list, LB_SETCURSEL, rows.empty() ? static_cast<WPARAM>(-1) : 0, 0);
    SendMessageW(list, WM_SETREDRAW, TRUE, 0);
    InvalidateRect(list, nullptr, TRUE);
}

std::wstring SymbolWindow::query() const {
    if (!isCreated()) return std::wstring();
    const HWND box = GetDlgItem(self_, kSymbolQueryControl);
    // One more than the length, for the terminating null; the resize to the count really copied
    // drops it again.
    std::wstring text(static_cast<size_t>(GetWindowTextLengthW(box)) + 1, L'\0');
    text.resize(static_cast<size_t>(GetWindowTextW(box, text.data(), static_cast<int>(text.size()))));
    return text;
}

void SymbolWindow::choose() {
    const LRESULT row = SendDlgItemMessageW(self_, kSymbolListControl, LB_GETCURSEL, 0, 0);
    if (row == LB_ERR) return;
    if (onChoose) onChoose(static_cast<int>(row));  // may close the window
}

INT_PTR SymbolWindow::dialogProc(UINT message, WPARAM wParam, LPARAM /*lParam*/) {
    switch (message) {
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDOK:  // Enter, when the editor's loop hands the window its dialog keys
            choose();
            return TRUE;
        case IDCANCEL:  // Escape likewise, or the close box
            close();
            return TRUE;
        case kSymbolQueryControl:
            if (HIWORD(wParam) == EN_CHANGE && !filling_ && onQuery) onQuery(query());
            return TRUE;
        case kSymbolListControl:
            if (HIWORD(wParam) == LBN_DBLCLK) choose();
            return TRUE;
        default:
            return FALSE;
        }
    default:
        return FALSE;
    }
}

// Enter, Escape and the arrows in the box, whether or not the editor's loop treats the window as a
// dialog: the box keeps the typing, the arrows move the list's selection.
LRESULT CALLBACK SymbolWindow::keysProc(HWND control, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR /*id*/,
                                        DWORD_PTR self) {
    auto* window = reinterpret_cast<SymbolWindow*>(self);
    try {
        // A non-null lParam is the key message the dialog loop asks about. Claiming Enter and
        // Escape brings them to the WM_KEYDOWN branch below, while Tab still moves between the
        // controls.
        if (message == WM_GETDLGCODE && lParam != 0) {
            const auto* key = reinterpret_cast<const MSG*>(lParam);
            if (key->message == WM_KEYDOWN && (key->wParam == VK_RETURN || key->wParam == VK_ESCAPE))
                return DLGC_WANTALLKEYS;
        }
        if (message == WM_CHAR && (wParam == L'\r' || wParam == 0x1B)) return 0;  // no beep
        if (message == WM_KEYDOWN) {
            const HWND list = GetDlgItem(window->self_, kSymbolListControl);
            switch (wParam) {
            case VK_RETURN:
                // The window and this control may be gone afterwards, so it returns at once
                // without reaching DefSubclassProc.
                window->choose();
                return 0;
            case VK_ESCAPE:
                window->close();
                return 0;
            case VK_UP:
            case VK_DOWN:
            case VK_PRIOR:
            case VK_NEXT:
                // The list has this same procedure, but there control equals list, so the key goes
                // to its default handling and is not sent round again.
                if (control != list) return SendMessageW(list, message, wParam, lParam);  // the list moves
                break;
            default:
                break;
            }
        }
    } catch (...) {
        // An exception must not pass into the system code that calls this procedure; the message
        // counts as handled.
        return 0;
    }
    return DefSubclassProc(control, message, wParam, lParam);
}
