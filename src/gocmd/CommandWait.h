#pragma once
// The wait of a go command on the editor's thread. The editor keeps painting and answering what
// other threads and processes send it while the command runs; standard output is shown as it
// arrives; after half a second the "go command running" window offers Stop, which ends the child
// and everything it started. Input reaches nothing of the editor meanwhile: before the window
// shows it stays queued, and the window then disables the editor's main window.

#include "gocmd/CommandModel.h"
#include "gocmd/RunningWindow.h"

#include <windows.h>

#include <string>

class CmdDlg;

class CommandWait : public RunWatch {
public:
    static constexpr DWORD kWindowAfterMs = 500;
    static constexpr DWORD kTickMs = 100;
    static constexpr ULONGLONG kAppendEveryMs = 50;

    CommandWait(HWND mainWindow, CmdDlg& output, std::wstring commandLine)
        : mainWindow_(mainWindow), output_(output), commandLine_(std::move(commandLine)) {}

    void prepare(ProcessRunner& runner) override;
    void watch(ProcessRunner& runner) override;
    void finish(ProcessRunner& runner) override;

    bool stopped() const { return stopped_; }
    bool windowShown() const { return window_.isShown(); }
    // Closes the running window, which gives the activation back to the editor: the caller does
    // first what must be done before the editor looks at its files again.
    void closeWindow() { window_.close(); }

private:
    // Appends what standard output brought since the last time; false when it brought nothing.
    bool takeOutput(ProcessRunner& runner);
    // Dispatches what waits; with inputToo false only sent, posted and paint messages.
    void dispatchMessages(bool inputToo);

    HWND mainWindow_;
    CmdDlg& output_;
    std::wstring commandLine_;
    RunningWindow window_;
    bool stopped_ = false;
    bool quit_ = false;  // a WM_QUIT taken from the queue, posted again once the command has ended
    WPARAM quitCode_ = 0;
};
