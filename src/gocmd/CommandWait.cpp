#include "gocmd/CommandWait.h"

#include "output/CmdDlg.h"
#include "process/ProcessRunner.h"

#include <algorithm>

namespace {

// Before the running window shows: what other threads and processes send, what is posted, timers
// and painting; never keyboard or mouse input.
constexpr DWORD kNoInputWake = QS_SENDMESSAGE | QS_POSTMESSAGE | QS_TIMER | QS_PAINT;
constexpr UINT kNoInputPeek = PM_QS_SENDMESSAGE | PM_QS_POSTMESSAGE | PM_QS_PAINT;

}  // namespace

void CommandWait::prepare(ProcessRunner& runner) {
    runner.runInJob();
    runner.handOverStdout();
}

void CommandWait::watch(ProcessRunner& runner) {
    const ULONGLONG started = GetTickCount64();
    ULONGLONG lastTaken = 0;  // when output was last appended, counted from started
    for (;;) {
        const ULONGLONG elapsed = GetTickCount64() - started;
        if (!window_.isShown() && elapsed >= kWindowAfterMs) window_.show(mainWindow_, commandLine_);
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
        DWORD timeout = inputToo ? kTickMs : static_cast<DWORD>(elapsed < kWindowAfterMs ? kWindowAfterMs - elapsed : 0);
        if (!outputDue) timeout = std::min<DWORD>(timeout, static_cast<DWORD>(kAppendEveryMs - (elapsed - lastTaken)));
        const DWORD woke = MsgWaitForMultipleObjectsEx(count, handles, timeout, inputToo ? QS_ALLINPUT : kNoInputWake,
                                                       MWMO_INPUTAVAILABLE);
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

void CommandWait::dispatchMessages(bool inputToo) {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE | (inputToo ? 0 : kNoInputPeek))) {
        if (message.message == WM_QUIT) {
            quit_ = true;
            quitCode_ = message.wParam;
            return;
        }
        if (window_.preTranslate(message)) continue;
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}
