#pragma once
// The debugger's commands and the state of the one session: "debug" starts dlv for the current
// file's package (or the test at the caret), sends the breakpoints by their current lines, and
// continues when stopped; stepping, pause, run to cursor and stop debugging act on the session.
// A stop opens its file at its line (only a file that exists), marks the line and says why in the
// status bar; the program's output streams into the output window under dlv's command line; the
// session's end, however it comes, is said there too. Nothing waits for dlv: every request is sent
// and its answer acts when it comes. Knows no other feature: what it needs is handed in.

#include "debug/Breakpoints.h"
#include "debug/DebugClient.h"
#include "debug/DebugWindow.h"
#include "host/NppHost.h"
#include "output/CmdDlg.h"

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

struct DebugSetup {
    // dlv.exe's full path, or empty with where it was looked for in `lookedIn`.
    std::function<std::wstring(std::wstring& lookedIn)> locateAdapter;
    // The -test.run pattern of the test function at the caret of the current document, or empty.
    std::function<std::string()> testAtCaret;
    std::function<std::string()> buildFlags;  // as the go settings give them, one text
    std::function<std::vector<std::pair<std::wstring, std::wstring>>()> environment;
    // While a go command runs the debugger does nothing.
    std::function<bool()> goCommandRunning;
    std::wstring logPath;  // where dlv's own output goes; empty: nowhere
};

class DebugSession {
public:
    enum class State { kIdle, kStarting, kRunning, kStopped };

    // window: the "Go debug" window the stops are shown in (null: none), registered under windowCommand.
    DebugSession(const NppHost& host, Breakpoints& breakpoints, CmdDlg& output, int outputCommand, DebugSetup setup,
                 DebugWindow* window = nullptr, int windowCommand = 0);
    ~DebugSession();
    DebugSession(const DebugSession&) = delete;
    DebugSession& operator=(const DebugSession&) = delete;

    void debugOrContinue();  // F6
    void stopDebugging();    // Shift+F6
    void stepOver();
    void stepInto();
    void stepOut();
    void pause();
    void runToCursor();      // a breakpoint at the caret's line for this run only, then continue

    State state() const { return state_; }
    bool active() const { return state_ != State::kIdle; }
    // The mouse rests on a byte of the main view (SCN_DWELLSTART): while stopped, the name there is
    // evaluated and its value shown as a call tip; true when the session took the rest (stopped),
    // false when documentation may answer it. hoverEnded: the mouse moved on.
    bool hoverAt(intptr_t position);
    void hoverEnded();
    // A file's breakpoints changed: sent again while a session runs.
    void breakpointsChanged(const std::wstring& path);


private:
    void start();
    void launched();
    void configure();
    void onEvent(const DapIncoming& event);
    void stopped(const Stop& stop);
    void showFrame(const StackFrame& frame);
    void showStack(int thread);
    void resume(const char* command);
    void sendBreakpoints(const std::wstring& path);
    void end(const std::wstring& how);
    void say(const std::wstring& text) const;

    NppHost host_;
    Breakpoints& breakpoints_;
    CmdDlg& output_;
    int outputCommand_;
    DebugSetup setup_;
    DebugWindow* window_;
    int windowCommand_;
    std::unique_ptr<DebugClient> client_;
    State state_ = State::kIdle;
    int thread_ = 0;        // the thread shown: the one stopped last
    std::vector<StackFrame> frames_;
    // run to cursor: the file and line (from 1) of the breakpoint sent for this run only.
    std::wstring temporaryPath_;
    int temporaryLine_ = 0;
    intptr_t hoverAsked_ = -1;   // where the mouse rests, while its value is asked
    bool tipShown_ = false;
    bool outputPieces_ = false;  // the program's output was shown: its last line is ended first
    bool saidNo64Bit_ = false;
    bool saidNotFound_ = false;
};

// Whether this Windows runs 64-bit programs (dlv and the programs it debugs are windows/amd64).
bool windowsRuns64BitPrograms();
