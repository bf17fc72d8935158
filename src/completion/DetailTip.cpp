/*
 * Shows a text in a small popup above a line of the editor for as long as the view's
 * autocompletion list is open. The first show creates the window, and later ones reuse it; each
 * measures the text, places the window and starts a timer whose ticks hide it once the list has
 * closed. The text is kept as the window's own title, and painting reads it back from there. The
 * window and its class stay until the destructor.
 */
#include "completion/DetailTip.h"

#include "host/NppRecords.h"
#include "text/Text.h"

namespace {

constexpr int kPadding = 3;
constexpr UINT_PTR kWatchTimer = 1;
constexpr UINT kWatchMs = 100;  // how soon a list closed without a word takes its tip with it

HMODULE tipModule() {
    HMODULE module = nullptr;
    // The window class goes with the module that holds this code.
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&tipModule), &module);
    return module;
}

// A stock font needs no deleting. Measuring and painting both take it from here, so the measured
// size fits what is drawn.
HFONT tipFont() { return static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT)); }

}  // namespace

// The window goes before its class, since Windows does not unregister a class that still has a
// window.
DetailTip::~DetailTip() {
    if (window_ != nullptr) {
        KillTimer(window_, kWatchTimer);
        DestroyWindow(window_);
    }
    // No class outlives the DLL.
    if (module_ != nullptr) UnregisterClassW(kDetailTipClass, module_);
}

LRESULT CALLBACK DetailTip::windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // No C++ exception may pass through a Windows callback; a failed allocation of the text, for
    // one, ends in the default handling below.
    try {
        switch (message) {
        case WM_MOUSEACTIVATE:
            return MA_NOACTIVATE;  // a click leaves the focus in the editor, and the list open
        case WM_TIMER:
            if (wParam == kWatchTimer) {
                auto* tip = reinterpret_cast<DetailTip*>(GetWindowLongPtrW(window, GWLP_USERDATA));
                // The tick may hide the window and stop this very timer. The pointer is null for
                // messages that come before create has stored it.
                if (tip != nullptr) tip->watch();
                return 0;
            }
            break;
        case WM_PAINT: {
            PAINTSTRUCT paint;
            HDC dc = BeginPaint(window, &paint);
            if (dc == nullptr) return 0;
            RECT client;
            GetClientRect(window, &client);
            FillRect(dc, &client, GetSysColorBrush(COLOR_INFOBK));
            std::wstring text(static_cast<size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
            text.resize(static_cast<size_t>(GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
            const HGDIOBJ before = SelectObject(dc, tipFont());
            SetBkMode(dc, TRANSPARENT);
            SetTextColor(dc, GetSysColor(COLOR_INFOTEXT));
            InflateRect(&client, -kPadding, -kPadding);
            DrawTextW(dc, text.c_str(), -1, &client, DT_LEFT | DT_NOPREFIX | DT_EXPANDTABS);
            SelectObject(dc, before);
            EndPaint(window, &paint);
            return 0;
        }
        default:
            break;
        }
    } catch (...) {
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

bool DetailTip::create(HWND owner) {
    if (window_ != nullptr) return true;
    module_ = tipModule();
    WNDCLASSEXW windowClass = {};
    windowClass.cbSize = sizeof(windowClass);
    windowClass.lpfnWndProc = windowProc;
    windowClass.hInstance = module_;
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    windowClass.lpszClassName = kDetailTipClass;
    // A class that is already registered is accepted, so a second tip can use it.
    if (RegisterClassExW(&windowClass) == 0 && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) return false;
    // Created without WS_VISIBLE and with no size: show gives it both. The styles keep it from
    // taking the focus and off the taskbar.
    window_ = CreateWindowExW(WS_EX_NOACTIVATE | WS_EX_TOOLWINDOW | WS_EX_TOPMOST, kDetailTipClass, L"",
                              WS_POPUP | WS_BORDER, 0, 0, 0, 0, owner, nullptr, module_, nullptr);
    if (window_ != nullptr) SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    return window_ != nullptr;
}

void DetailTip::show(HWND owner, HWND view, const std::string& text, POINT lowerLeft) {
    // An empty text leaves a tip already shown as it is; taking it away is the work of hide or the
    // timer.
    if (text.empty() || !create(owner)) return;
    view_ = view;
    const std::wstring wide = utf8ToWide(text);
    SetWindowTextW(window_, wide.c_str());
    RECT size = {0, 0, 0, 0};
    HDC dc = GetDC(window_);
    if (dc != nullptr) {
        const HGDIOBJ before = SelectObject(dc, tipFont());
        // DT_CALCRECT only measures. The other flags are those of the painting, so line breaks and
        // tabs take the same room in both.
        DrawTextW(dc, wide.c_str(), -1, &size, DT_CALCRECT | DT_LEFT | DT_NOPREFIX | DT_EXPANDTABS);
        SelectObject(dc, before);
        ReleaseDC(window_, dc);
    }
    // A text 100 pixels wide gives 100 + 6 + 2 = 108: the border takes 2, and the padding 3 on
    // either side.
    const int width = size.right - size.left + 2 * kPadding + 2;  // the border's two pixels
    // The height also sets the position: with lowerLeft.y at 200 and a height of 24 the top is
    // 176, while with lowerLeft.y at 10 it is held at 0.
    const int height = size.bottom - size.top + 2 * kPadding + 2;
    // Above the line, as the list is below it; where the screen has no room above, the tip's top
    // stays on the screen.
    const int top = lowerLeft.y - height < 0 ? 0 : lowerLeft.y - height;
    SetWindowPos(window_, HWND_TOPMOST, lowerLeft.x, top, width, height, SWP_NOACTIVATE | SWP_SHOWWINDOW);
    InvalidateRect(window_, nullptr, TRUE);
    // Setting a timer with the same id on the same window restarts it, so repeated calls do not
    // add timers.
    SetTimer(window_, kWatchTimer, kWatchMs, nullptr);
    shown_ = true;
}

void DetailTip::hide() {
    // shown_ is set only after the window exists, so past this test window_ can be used.
    if (!shown_) return;
    KillTimer(window_, kWatchTimer);
    ShowWindow(window_, SW_HIDE);
    shown_ = false;
}

void DetailTip::watch() {
    // The view is asked directly, because a list can close without anyone calling hide. Without a
    // view there is no list to follow, and the tip goes too.
    if (shown_ && (view_ == nullptr || SendMessageW(view_, SCI_AUTOCACTIVE, 0, 0) == 0)) hide();
}
