/*
 * Builds a popup out of plain Win32 controls and keeps it in step with a running command. The
 * object's own address goes in as the creation parameter, windowProc stores it in the window's
 * user data, and later messages reach onMessage through it. A press of Stop or a close request
 * only sets stopRequested_, so the caller has to poll that flag and call close itself. While the
 * popup shows, the caller feeds it through updateElapsed and preTranslate. A null window_ means
 * "not shown" throughout, and show, preTranslate and close test it first.
 */
#include "gocmd/RunningWindow.h"

#include <cwchar>
#include <iterator>

namespace {

constexpr wchar_t kClassName[] = L"KeltoGoCommandRunning";
constexpr wchar_t kCaption[] = L"go command running";

// Layout in pixels at 96 dots per inch.
constexpr int kWidth = 440, kMargin = 12, kCommandHeight = 48, kTextHeight = 18, kButtonWidth = 88,
              kButtonHeight = 26;

// Minutes are not folded into hours: 75 seconds give "1:15" and 3725 give "62:05". Even the
// largest DWORD needs only eight digits of minutes, so 32 units hold the text.
std::wstring elapsedText(DWORD seconds) {
    wchar_t text[32] = {};
    std::swprintf(text, std::size(text), L"%lu:%02lu", static_cast<unsigned long>(seconds / 60),
                  static_cast<unsigned long>(seconds % 60));
    return text;
}

}  // namespace

// Looks the module up by the address of this very function, so the answer is right in a DLL as
// well as in a program. The reference count stays unchanged, so no FreeLibrary is owed. A failed
// lookup leaves null.
HINSTANCE goCommandModule() {
    HMODULE module = nullptr;
    // The window class goes with the module that holds this code.
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&goCommandModule), &module);
    return module;
}

bool RunningWindow::show(HWND owner, const std::wstring& commandLine) {
    // One object carries one window at a time, and without an owner there is nothing to centre on
    // or disable.
    if (window_ != nullptr || owner == nullptr) return false;
    module_ = goCommandModule();
    WNDCLASSEXW windowClass = {};
    windowClass.cbSize = sizeof(windowClass);
    windowClass.lpfnWndProc = windowProc;
    windowClass.hInstance = module_;
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    windowClass.lpszClassName = kClassName;
    // Registered for each showing and unregistered at close, so that no class outlives the DLL.
    if (RegisterClassExW(&windowClass) == 0 && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) return false;

    HDC screen = GetDC(nullptr);
    const int dpi = screen != nullptr ? GetDeviceCaps(screen, LOGPIXELSY) : 96;
    if (screen != nullptr) ReleaseDC(nullptr, screen);
    // The client area has four margins: above the command, on both sides of the time and below the
    // button. At 96 dpi that is 440 by 12 * 4 + 48 + 18 + 26 = 140, at 144 dpi 660 by 210.
    RECT frame = {0, 0, MulDiv(kWidth, dpi, 96),
                  MulDiv(kMargin * 4 + kCommandHeight + kTextHeight + kButtonHeight, dpi, 96)};
    const DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU;
    const DWORD exStyle = WS_EX_DLGMODALFRAME | WS_EX_CONTROLPARENT;
    // Grows the client rectangle by caption and border. Its left and top turn negative, so the
    // outer size has to be taken as a difference.
    AdjustWindowRectEx(&frame, style, FALSE, exStyle);
    const int width = frame.right - frame.left, height = frame.bottom - frame.top;
    RECT ownerRect = {};
    GetWindowRect(owner, &ownerRect);
    // An owner from 100 to 1100 and a width of 450 give 100 + (1000 - 450) / 2 = 375. A window
    // wider than its owner sticks out equally on both sides.
    const int x = ownerRect.left + (ownerRect.right - ownerRect.left - width) / 2;
    const int y = ownerRect.top + (ownerRect.bottom - ownerRect.top - height) / 2;

    stopRequested_ = false;
    // No count of whole seconds from a DWORD of milliseconds reaches MAXDWORD, so the
    // updateElapsed(0) below always writes its "0:00", on a repeated showing too.
    shownSeconds_ = MAXDWORD;
    // window_ is still null while this call runs, which is why windowProc lets the creation
    // messages through by name.
    window_ = CreateWindowExW(exStyle, kClassName, kCaption, style, x, y, width, height, owner, nullptr, module_,
                              this);
    if (window_ == nullptr) {
        UnregisterClassW(kClassName, module_);
        return false;
    }
    owner_ = owner;
    createChildren(commandLine);
    updateElapsed(0);
    // EnableWindow answers whether the window was disabled before.
    ownerWasEnabled_ = EnableWindow(owner_, FALSE) == FALSE;
    ShowWindow(window_, SW_SHOW);
    SetFocus(GetDlgItem(window_, kStopId));
    return true;
}

void RunningWindow::createChildren(const std::wstring& commandLine) {
    HDC screen = GetDC(nullptr);
    const int dpi = screen != nullptr ? GetDeviceCaps(screen, LOGPIXELSY) : 96;
    if (screen != nullptr) ReleaseDC(nullptr, screen);
    const auto px = [dpi](int value) { return MulDiv(value, dpi, 96); };
    const auto font = reinterpret_cast<WPARAM>(GetStockObject(DEFAULT_GUI_FONT));
    const int inner = kWidth - 2 * kMargin;

    // SS_NOPREFIX shows an '&' in the command as it is; without it the control would take it as a
    // shortcut mark and underline the next character.
    HWND command = CreateWindowExW(0, L"STATIC", commandLine.c_str(), WS_CHILD | WS_VISIBLE | SS_LEFT | SS_NOPREFIX,
                                   px(kMargin), px(kMargin), px(inner), px(kCommandHeight), window_,
                                   reinterpret_cast<HMENU>(static_cast<INT_PTR>(kCommandLineId)), module_, nullptr);
    elapsed_ = CreateWindowExW(0, L"STATIC", L"", WS_CHILD | WS_VISIBLE | SS_LEFT | SS_NOPREFIX, px(kMargin),
                               px(2 * kMargin + kCommandHeight), px(inner), px(kTextHeight), window_,
                               reinterpret_cast<HMENU>(static_cast<INT_PTR>(kElapsedId)), module_, nullptr);
    // At 96 dpi the button stands at x = 440 - 12 - 88 = 340 and y = 36 + 48 + 18 = 102. It ends
    // at 128, one margin above the bottom.
    HWND stop = CreateWindowExW(0, L"BUTTON", L"Stop", WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON,
                                px(kWidth - kMargin - kButtonWidth), px(3 * kMargin + kCommandHeight + kTextHeight),
                                px(kButtonWidth), px(kButtonHeight), window_,
                                reinterpret_cast<HMENU>(static_cast<INT_PTR>(kStopId)), module_, nullptr);
    // A control that could not be made is passed over; updateElapsed likewise does nothing without
    // its text control. The stock font is not ours to delete.
    for (HWND child : {command, elapsed_, stop}) {
        if (child != nullptr) SendMessageW(child, WM_SETFONT, font, FALSE);
    }
}

void RunningWindow::updateElapsed(DWORD milliseconds) {
    if (elapsed_ == nullptr) return;
    const DWORD seconds = milliseconds / 1000;
    if (seconds == shownSeconds_) return;  // the text changes once a second, not at every call
    shownSeconds_ = seconds;
    SetWindowTextW(elapsed_, elapsedText(seconds).c_str());
}

bool RunningWindow::preTranslate(MSG& message) {
    if (window_ == nullptr) return false;
    // Messages for other windows go back to the loop undispatched, so the editor's windows still
    // get theirs.
    if (message.hwnd != window_ && !IsChild(window_, message.hwnd)) return false;
    return IsDialogMessageW(window_, &message) != FALSE;
}

void RunningWindow::close() {
    if (window_ == nullptr) return;
    // The owner is enabled before this window goes, so that the system does not hand the
    // activation to some other program's window.
    if (ownerWasEnabled_) EnableWindow(owner_, TRUE);
    if (GetActiveWindow() == window_) SetActiveWindow(owner_);
    // DestroyWindow sends WM_NCDESTROY before it returns, and windowProc then clears window_ and
    // elapsed_ itself.
    HWND window = window_;
    DestroyWindow(window);
    window_ = nullptr;
    elapsed_ = nullptr;
    owner_ = nullptr;
    // Has to follow DestroyWindow: a class that still has a window cannot be unregistered.
    UnregisterClassW(kClassName, module_);
}

LRESULT CALLBACK RunningWindow::windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    try {
        if (message == WM_NCCREATE) {
            const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
            SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
        }
        // Null for messages that arrive before WM_NCCREATE and after WM_NCDESTROY; those get the
        // default handling.
        auto* self = reinterpret_cast<RunningWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
        if (self != nullptr) {
            if (message == WM_NCDESTROY) {
                // Destroyed with its owner: the object lets go of the handle.
                SetWindowLongPtrW(window, GWLP_USERDATA, 0);
                if (self->window_ == window) {
                    self->window_ = nullptr;
                    self->elapsed_ = nullptr;
                }
            } else if (self->window_ == window || message == WM_NCCREATE || message == WM_CREATE) {
                const LRESULT handled = self->onMessage(message, wParam, lParam);
                // -1 serves as the "not handled" mark, so onMessage cannot pass it on as a real
                // result.
                if (handled != -1) return handled;
            }
        }
    } catch (...) {
        // Nothing leaves a window procedure.
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

// -1: not handled here.
LRESULT RunningWindow::onMessage(UINT message, WPARAM wParam, LPARAM /*lParam*/) {
    switch (message) {
    case WM_COMMAND:
        // Stop, and what the dialog keys send: Escape is IDCANCEL, Enter the default button or IDOK.
        if (LOWORD(wParam) == kStopId || LOWORD(wParam) == IDOK) {
            stopRequested_ = true;
            return 0;
        }
        return -1;
    case WM_CLOSE:
        // Closing the window is asking to stop; the driver closes it when the command has ended.
        stopRequested_ = true;
        // Answering 0 keeps DefWindowProcW from destroying the window while the command still
        // runs.
        return 0;
    default:
        return -1;
    }
}
