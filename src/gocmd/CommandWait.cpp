#include "gocmd/CommandWait.h"

#include "output/CmdDlg.h"
#include "process/ProcessRunner.h"

#include <algorithm>

namespace {

// Before the running window shows: what other threads and processes send, what is posted, timers
// and painting; never keyboard or mouse input.
constexpr DWORD kNoInputWake = QS_SENDMESSAGE | QS_POSTMESSAGE | QS_TIMER | QS_PAINT;
constexpr UINT kNoInputPeek = PM_QS_SENDMESSAGE | PM_QS_POSTMESSAGE;
// No turn of the wait has a shorter timeout: nothing makes it spin.
constexpr DWORD kShortestWaitMs = 10;

bool isOwnWindow(HWND window, HINSTANCE module) {
    DWORD process = 0;
    return GetWindowThreadProcessId(window, &process) == GetCurrentThreadId() &&
           reinterpret_cast<HINSTANCE>(GetWindowLongPtrW(window, GWLP_HINSTANCE)) == module;
}

BOOL CALLBACK addIfOwn(HWND window, LPARAM windows) {
    if (isOwnWindow(window, goCommandModule())) reinterpret_cast<std::vector<HWND>*>(windows)->push_back(window);
    return TRUE;
}

}  // namespace

void CommandWait::prepare(ProcessRunner& runner) {
    runner.runInJob();
    runner.handOverStdout();
}

void CommandWait::collectOwnWindows() {
    ownWindows_.clear();
    if (output_.getHSelf() != nullptr) ownWindows_.push_back(output_.getHSelf());  // docked: a child of the editor's
    EnumThreadWindows(GetCurrentThreadId(), addIfOwn, reinterpret_cast<LPARAM>(&ownWindows_));
    const HINSTANCE module = goCommandModule();
    for (HWND window = FindWindowExW(HWND_MESSAGE, nullptr, nullptr, nullptr); window != nullptr;
         window = FindWindowExW(HWND_MESSAGE, window, nullptr, nullptr)) {
        if (isOwnWindow(window, module)) ownWindows_.push_back(window);
    }
}

bool CommandWait::closeRequested() const {
    if (quit_ || !IsWindow(mainWindow_)) return true;
    // A WM_CLOSE posted to the editor stays queued for it, and it closes once the command is done.
    MSG message;
    return PeekMessageW(&message, mainWindow_, WM_CLOSE, WM_CLOSE, PM_NOREMOVE) != FALSE && message.hwnd == mainWindow_;
}

void CommandWait::watch(ProcessRunner& runner) {
    collectOwnWindows();
    const ULONGLONG started = GetTickCount64();
    ULONGLONG lastTaken = 0;  // when output was last appended, counted from started
    for (;;) {
        if (closeRequested()) {
            // Nothing is left behind when the editor goes: not the child, nor what it started.
            editorClosing_ = true;
            runner.stop();
            window_.close();
            break;
        }
        const ULONGLONG elapsed = GetTickCount64() - started;
        if (!windowTried_ && elapsed >= kWindowAfterMs) {
            windowTried_ = true;
            window_.show(mainWindow_, commandLine_);
        }
        if (window_.isShown()) window_.updateElapsed(static_cast<DWORD>(elapsed));
        if (window_.stopRequested() && !stopped_) {
            stopped_ = true;
            runner.stop();
        }
        // The edit control grows slower the more it holds, so output is appended in batches, at
        // most every kAppendEveryMs; between them the output's event is not waited on.
        const bool outputDue = lastTaken == 0 || elapsed - lastTaken >= kAppendEveryMs;
        if (outputDue && takeOutput(runner)) lastTaken = elapsed == 0 ? 1 : elapsed;
        HANDLE handles[2] = {runner.processHandle(), outputDue ? runner.stdoutEvent() : nullptr};
        const DWORD count = handles[1] != nullptr ? 2 : 1;
        const bool inputToo = window_.isShown();
        DWORD timeout = !windowTried_ ? static_cast<DWORD>(kWindowAfterMs - elapsed) : kTickMs;
        if (!outputDue) timeout = std::min<DWORD>(timeout, static_cast<DWORD>(kAppendEveryMs - (elapsed - lastTaken)));
        timeout = std::max(timeout, kShortestWaitMs);
        // Only what arrives anew wakes the wait: what is left queued for the editor does not.
        const DWORD woke = MsgWaitForMultipleObjectsEx(count, handles, timeout, inputToo ? QS_ALLINPUT : kNoInputWake, 0);
        if (woke == WAIT_OBJECT_0 || woke == WAIT_FAILED) break;  // ended; a failed wait is left to waitFor
        dispatchMessages(inputToo);
    }
    takeOutput(runner);
    if (quit_) PostQuitMessage(static_cast<int>(quitCode_));
}

void CommandWait::finish(ProcessRunner& runner) { takeOutput(runner); }

bool CommandWait::takeOutput(ProcessRunner& runner) {
    const std::wstring piece = runner.takeStdout();
    if (piece.empty()) return false;
    output_.appendOutputPiece(piece);
    return true;
}

bool CommandWait::dispatchFor(HWND window, UINT peekFlags) {
    MSG message;
    while (PeekMessageW(&message, window, 0, 0, PM_REMOVE | peekFlags)) {
        if (message.message == WM_QUIT) {
            quit_ = true;
            quitCode_ = message.wParam;
            return false;
        }
        if (window_.preTranslate(message)) continue;
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return true;
}

void CommandWait::dispatchMessages(bool inputToo) {
    const UINT flags = inputToo ? 0 : kNoInputPeek;
    if (window_.isShown() && !dispatchFor(window_.window(), flags)) return;
    for (HWND window : ownWindows_) {
        if (IsWindow(window) && !dispatchFor(window, flags)) return;
    }
    // Painting, of every window; and a WM_QUIT, which the editor's windows' queue may hold.
    if (!dispatchFor(nullptr, PM_QS_PAINT | PM_QS_SENDMESSAGE)) return;
    MSG message;
    if (PeekMessageW(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
        quit_ = true;
        quitCode_ = message.wParam;
    }
}
