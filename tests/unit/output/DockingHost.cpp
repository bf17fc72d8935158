/*
 * Hosts made here share one window procedure, which logs the four editor messages with a snapshot
 * of the window they concern and passes the rest to DefWindowProcW. It runs inside the sender's
 * call, so the entries show the state at that moment.
 */
#include "DockingHost.h"

std::vector<HostMessage> hostLog;

namespace {

bool isEditorMessage(UINT message) {
    return message == NPPM_MODELESSDIALOG || message == NPPM_DMMSHOW || message == NPPM_DMMHIDE ||
           message == NPPM_DMMREGASDCKDLG;
}

LRESULT CALLBACK hostProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (!isEditorMessage(message)) return DefWindowProcW(window, message, wParam, lParam);
    HostMessage logged = {window, message, wParam, lParam, {}, {}, {}, 0, false};
    HWND target = reinterpret_cast<HWND>(lParam);
    if (message == NPPM_DMMREGASDCKDLG) {
        // The record and both names are copied during the call; record still holds the sender's
        // pointers, so later checks read name and moduleName.
        logged.record = *reinterpret_cast<const tTbData*>(lParam);
        if (logged.record.pszName != nullptr) logged.name = logged.record.pszName;
        if (logged.record.pszModuleName != nullptr) logged.moduleName = logged.record.pszModuleName;
        target = logged.record.hClient;
    }
    logged.targetAlive = IsWindow(target) != FALSE;
    if (logged.targetAlive) logged.userDataOfTarget = GetWindowLongPtrW(target, GWLP_USERDATA);
    hostLog.push_back(logged);
    return 0;
}

}  // namespace

HWND makeHostWindow() {
    // A static local registers the class once, however many hosts are made; registering the same
    // name again would fail.
    static const ATOM hostClass = [] {
        WNDCLASSEXW wc = {};
        wc.cbSize = sizeof(wc);
        wc.lpfnWndProc = hostProc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = L"KeltoDockingTestHost";
        return RegisterClassExW(&wc);
    }();
    return CreateWindowExW(0, MAKEINTATOM(hostClass), L"host", WS_OVERLAPPEDWINDOW, 0, 0, 800, 600, nullptr,
                           nullptr, GetModuleHandleW(nullptr), nullptr);
}

std::wstring windowText(HWND window) {
    // The extra unit holds the terminating NUL, and the resize then cuts to the count copied:
    // empty text goes from 1 unit to 0.
    std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
    text.resize(static_cast<std::size_t>(GetWindowTextW(window, &text[0], static_cast<int>(text.size()))));
    return text;
}
