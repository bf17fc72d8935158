#pragma once
// The wait of a go command on the editor's thread. The editor keeps painting and answering what
// other threads and processes send it while the command runs; standard output is shown as it
// arrives; after half a second the "go command running" window offers Stop, which ends the child
// and everything it started. Only the plugin's own windows (the running window, the output window,
// its message-only windows) get what is posted to them, and the window's input once it shows; what
// is posted to the editor's windows (its own checks of its files, input) stays queued until the
// command and its follow-up are done. The editor closing (WM_CLOSE posted to its main window, a
// WM_QUIT, its main window gone) ends the run and its whole tree at once.

#include "gocmd/CommandModel.h"
#include "gocmd/RunningWindow.h"

#include <windows.h>

#include <string>
#include <vector>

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
    // The editor is closing: the run was ended for it, and nothing more is done for the command.
    bool editorClosing() const { return editorClosing_; }
    bool windowShown() const { return window_.isShown(); }
    // Closes the running window, which gives the activation back to the editor: the caller does
    // first what must be done before the editor looks at its files again.
    void closeWindow() { window_.close(); }

private:
    // Appends what standard output brought since the last time; false when it brought nothing.
    bool takeOutput(ProcessRunner& runner);
    // Dispatches what waits for the plugin's own windows (with inputToo false no input), and
    // paint for any window; what other threads send is answered on the way.
    void dispatchMessages(bool inputToo);
    // Dispatches one window's queued messages (and its children's); false when a WM_QUIT came.
    bool dispatchFor(HWND window, UINT peekFlags);
    bool closeRequested() const;
    void collectOwnWindows();

    HWND mainWindow_;
    CmdDlg& output_;
    std::wstring commandLine_;
    RunningWindow window_;
    std::vector<HWND> ownWindows_;  // the plugin's windows when the wait began, the output window's too
    bool windowTried_ = false;      // the running window shows once at most, never again after it went
    bool stopped_ = false;
    bool editorClosing_ = false;
    bool quit_ = false;  // a WM_QUIT taken from the queue, posted again once the command has ended
    WPARAM quitCode_ = 0;
};
