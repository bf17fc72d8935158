/*
 * Drives a debug session from the editor's side: it starts dlv through a DebugClient, sends it the
 * breakpoints and turns its answers into the stopped-line marker, the debug window, the output
 * window and tips. state_ goes from kIdle through kStarting to kRunning, then back and forth with
 * kStopped, until end() returns it to kIdle. Starting is a chain: the initialize answer sends
 * launch, the initialized event sends breakpoints and configurationDone. A stop is another:
 * threads, stackTrace, scopes, variables. Its answers arrive later, so the handlers check state_
 * again before they draw.
 */
#include "debug/DebugSession.h"

#include "debug/HoverExpression.h"
#include "text/Text.h"

#include <algorithm>

namespace {

using nlohmann::json;

// The number of frames asked for at a stop; a deeper stack is shown cut off.
constexpr int kStackLevels = 50;
// A value longer than this is cut in the tip.
constexpr size_t kTipValueBytes = 500;

// A frame's path comes from the program's debug information and may name nothing on this machine;
// a missing path and a folder both give false.
bool isFile(const std::wstring& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

// C:\work\app\main.go gives C:\work\app. A name without a backslash gives an empty text, and
// start() then returns without a session.
std::wstring folderOf(const std::wstring& path) {
    const size_t cut = path.find_last_of(L'\\');
    return cut == std::wstring::npos ? std::wstring() : path.substr(0, cut);
}

// What the output window says of an end the session did not ask for.
std::wstring endOf(const std::string& why) {
    // These are the reasons DebugClient hands to onEnded; "closed" has no line of its own and
    // takes the last one.
    if (why == "no connection") return L"dlv did not connect";
    if (why == "lost") return L"dlv stopped answering";
    if (why == "broken") return L"dlv wrote what cannot be read";
    if (why == "ended") return L"dlv ended";
    return L"the connection to dlv closed";
}

}  // namespace

bool windowsRuns64BitPrograms() {
#if defined(_WIN64)
    return true;
#else
    BOOL wow64 = FALSE;
    // A 32-bit build runs under WOW64 just when Windows itself is 64-bit; a query that fails
    // counts as no.
    return IsWow64Process(GetCurrentProcess(), &wow64) != FALSE && wow64 != FALSE;
#endif
}

DebugSession::DebugSession(const NppHost& host, Breakpoints& breakpoints, CmdDlg& output, int outputCommand, DebugSetup setup,
                           DebugWindow* window, int windowCommand)
    : host_(host), breakpoints_(breakpoints), output_(output), outputCommand_(outputCommand), setup_(std::move(setup)),
      window_(window), windowCommand_(windowCommand) {
    if (window_ == nullptr) return;
    DebugWindow::Callbacks callbacks;
    callbacks.onThreadChosen = [this](int thread) {
        // The window keeps its lists while the program runs on, so a click can come outside a stop
        // and is then ignored.
        if (state_ != State::kStopped) return;
        thread_ = thread;
        showStack(thread);
    };
    callbacks.onFrameChosen = [this](int index) {
        // index counts in frames_, the list setFrames() was given. The bounds check covers a click
        // between a new stop and its stack, when frames_ is still empty but the window shows the
        // old one.
        if (state_ == State::kStopped && index >= 0 && static_cast<size_t>(index) < frames_.size()) showFrame(frames_[static_cast<size_t>(index)]);
    };
    callbacks.onExpand = [this](int reference) {
        if (state_ != State::kStopped || !client_) return;
        client_->request("variables", {{"variablesReference", reference}}, [this, reference](const DapIncoming& answer) {
            // A variables reference holds only until the program goes on, so an answer that
            // arrives while it runs is dropped.
            if (answer.success && state_ == State::kStopped && window_ != nullptr) window_->setChildren(reference, readVariables(answer.body));
        });
    };
    window_->setCallbacks(std::move(callbacks));
}

DebugSession::~DebugSession() {
    // Unlike end(), this leaves the windows and the breakpoints alone and just shuts the client
    // down, with its callbacks cleared first so that none reaches a session being destroyed.
    if (client_) {
        client_->onEvent = nullptr;
        client_->onEnded = nullptr;
        client_->stop();
    }
}

void DebugSession::say(const std::wstring& text) const { host_.showStatus(text); }

void DebugSession::debugOrContinue() {
    // A running go command blocks continuing as well as starting. In kStarting and kRunning the
    // command does nothing.
    if (setup_.goCommandRunning && setup_.goCommandRunning()) return;
    if (state_ == State::kStopped) {
        resume("continue");
        return;
    }
    if (state_ == State::kIdle) start();
}

void DebugSession::start() {
    if (host_.mainViewBuffer() == 0 || !host_.isGoFile()) return;
    if (!windowsRuns64BitPrograms()) {
        if (!saidNo64Bit_) say(L"Kelto: debugging needs 64-bit Windows (dlv debugs windows/amd64 programs only)");
        saidNo64Bit_ = true;
        return;
    }
    std::wstring lookedIn;
    const std::wstring dlv = setup_.locateAdapter ? setup_.locateAdapter(lookedIn) : std::wstring();
    if (dlv.empty()) {
        if (!saidNotFound_) say(L"Kelto: dlv.exe not found (looked in " + lookedIn + L")");
        saidNotFound_ = true;
        return;
    }
    const std::wstring path = host_.currentFilePath();
    const std::wstring folder = folderOf(path);
    if (folder.empty()) return;
    // dlv builds the package from its files: they are written first, as before a go command, and
    // the breakpoints' lines are then the files' lines.
    host_.saveAllFiles();
    LaunchTarget target;
    target.folder = wideToUtf8(folder);
    if (setup_.testAtCaret) target.testPattern = setup_.testAtCaret();
    if (setup_.buildFlags) target.buildFlags = setup_.buildFlags();
    AdapterLaunch launch{dlv, folder, setup_.logPath, {}};
    if (setup_.environment) {
        // The same variables go two ways: as wide text into dlv's own process, and as UTF-8 into
        // the launch arguments, where launchArguments() adds GOARCH.
        for (const auto& [name, value] : setup_.environment()) {
            launch.variables.emplace_back(name, value);
            target.environment.emplace_back(wideToUtf8(name), wideToUtf8(value));
        }
    }
    // The client of an earlier session may still be held here, already stopped by end(); this
    // assignment destroys it.
    client_ = std::make_unique<DebugClient>();
    client_->onEvent = [this](const DapIncoming& event) { onEvent(event); };
    client_->onEnded = [this](const std::string& why) { end(endOf(why)); };
    if (!client_->start(launch)) {
        client_.reset();
        say(L"Kelto: dlv.exe could not be started");
        return;
    }
    state_ = State::kStarting;
    outputPieces_ = false;
    output_.showDialog(host_.data().mainWindow, outputCommand_);
    output_.setText(client_->commandLine() + (target.testPattern.empty() ? L"" : L"\n(test " + utf8ToWide(target.testPattern) + L")"));
    // target is captured by value because the answer comes after start() has returned. The request
    // itself waits in the client until dlv connects.
    client_->request("initialize", initializeArguments(), [this, target](const DapIncoming& answer) {
        if (!answer.success) {
            end(L"dlv refused to start: " + utf8ToWide(answer.message));
            return;
        }
        // A successful launch answer changes nothing here; it is the initialized event that moves
        // the session on.
        client_->request("launch", launchArguments(target), [this](const DapIncoming& launched) {
            if (!launched.success) end(L"dlv could not start the program: " + utf8ToWide(launched.message));
        }, kLaunchStallMs);
    });
}

void DebugSession::configure() {
    // The breakpoints by their current lines, every file's, then the program runs.
    for (const auto& file : breakpoints_.byFile()) sendBreakpoints(file.first);
    // This lets the program run, so it follows the breakpoints: a line sent later could already
    // have been passed.
    client_->request("configurationDone", nullptr);
    state_ = State::kRunning;
}

void DebugSession::sendBreakpoints(const std::wstring& path) {
    if (!client_) return;
    const auto files = breakpoints_.byFile();
    const auto found = files.find(path);
    // A path that byFile() does not have gives an empty list, so that the adapter also drops the
    // last breakpoint removed from a file.
    std::vector<int> lines = found == files.end() ? std::vector<int>() : found->second;
    const size_t kept = lines.size();
    if (temporaryLine_ > 0 && lstrcmpiW(temporaryPath_.c_str(), path.c_str()) == 0 &&
        std::find(lines.begin(), lines.end(), temporaryLine_) == lines.end()) {
        lines.push_back(temporaryLine_);
    }
    client_->request("setBreakpoints", setBreakpointsArguments(wideToUtf8(path), lines), [this, path, kept](const DapIncoming& answer) {
        if (!answer.success) return;
        const std::vector<PlacedBreakpoint> placed = readPlacedBreakpoints(answer.body);
        std::vector<bool> verified;
        std::string reason;
        for (size_t i = 0; i < placed.size() && i < kept; ++i) {
            verified.push_back(placed[i].verified);
            if (!placed[i].verified && reason.empty()) reason = placed[i].message.empty() ? "no code there" : placed[i].message;
        }
        breakpoints_.placed(path, verified);
        if (!reason.empty()) say(L"Kelto: a breakpoint could not be placed: " + utf8ToWide(reason));
    });
}

void DebugSession::breakpointsChanged(const std::wstring& path) {
    // While the session is starting nothing is sent, because configure() reads the lines as they
    // are by then.
    if (state_ == State::kRunning || state_ == State::kStopped) sendBreakpoints(path);
}

void DebugSession::onEvent(const DapIncoming& event) {
    if (event.event == "initialized") {
        configure();
    } else if (event.event == "stopped") {
        Stop stop;
        if (readStop(event.body, stop)) stopped(stop);
    } else if (event.event == "output") {
        std::string category, text;
        // The protocol's telemetry category is not meant for the user. outputPieces_ records that
        // end() has output to close.
        if (readOutput(event.body, category, text) && category != "telemetry") {
            output_.appendOutputPiece(utf8ToWide(text));
            outputPieces_ = true;
        }
    } else if (event.event == "terminated") {
        end(L"the program ended");
    }
}

void DebugSession::stopped(const Stop& stop) {
    state_ = State::kStopped;
    // A breakpoint of this run only goes at the first stop, wherever that is.
    if (temporaryLine_ > 0) {
        const std::wstring path = temporaryPath_;
        // Cleared before sendBreakpoints(), which would otherwise add the line again; the path is
        // copied first because the call still needs it.
        temporaryLine_ = 0;
        temporaryPath_.clear();
        sendBreakpoints(path);
    }
    say(utf8ToWide(stopStatus(stop)));
    client_->request("threads", nullptr, [this, stop](const DapIncoming& answer) {
        const auto threads = answer.success ? readThreads(answer.body) : std::vector<std::pair<int, std::string>>();
        // The choice is kept even if the program was resumed meanwhile, since pause() names this
        // thread later.
        thread_ = threadToShow(stop, thread_, answer.success ? readThreadIds(answer.body) : std::vector<int>());
        if (thread_ == 0 || state_ != State::kStopped) return;
        if (window_ != nullptr) {
            window_->showWindow(host_.data().mainWindow, windowCommand_);
            window_->setThreads(threads, thread_);
        }
        showStack(thread_);
    });
}

void DebugSession::showStack(int thread) {
    client_->request("stackTrace", {{"threadId", thread}, {"startFrame", 0}, {"levels", kStackLevels}},
                     [this](const DapIncoming& stack) {
                         frames_ = stack.success ? readStackFrames(stack.body) : std::vector<StackFrame>();
                         if (state_ != State::kStopped) return;
                         if (window_ != nullptr) window_->setFrames(frames_, 0);
                         // The first frame is the innermost one, where the thread stands, so it is
                         // shown without a click.
                         if (!frames_.empty()) showFrame(frames_.front());
                     });
}

void DebugSession::showFrame(const StackFrame& frame) {
    // dlv names files as Go's debug information does, with forward slashes.
    std::wstring path = utf8ToWide(frame.path);
    std::replace(path.begin(), path.end(), L'/', L'\\');
    if (!path.empty() && frame.line > 0 && isFile(path)) {
        if (lstrcmpiW(host_.currentFilePath().c_str(), path.c_str()) != 0) {
            host_.sendToHost(NPPM_DOOPEN, 0, reinterpret_cast<LPARAM>(path.c_str()));
        }
        // Compared again because the open may not have brought the file up; in that case no line
        // is marked in whatever file is current.
        if (lstrcmpiW(host_.currentFilePath().c_str(), path.c_str()) == 0 && host_.mainViewBuffer() != 0) {
            host_.sendToMainView(SCI_ENSUREVISIBLE, static_cast<WPARAM>(frame.line - 1));
            host_.sendToMainView(SCI_GOTOLINE, static_cast<WPARAM>(frame.line - 1));
            breakpoints_.showStoppedAt(frame.line - 1);
        }
    }
    // Asked for a frame without a file too, since its variables can be listed even when no line
    // can be shown.
    client_->request("scopes", {{"frameId", frame.id}}, [this](const DapIncoming& answer) {
        const std::vector<VariableScope> scopes = answer.success ? readScopes(answer.body) : std::vector<VariableScope>();
        if (state_ != State::kStopped) return;
        if (window_ != nullptr) window_->setScopes(scopes);
        if (scopes.empty()) return;
        // The first scope's variables (Locals) come unasked: they are what is looked at first.
        const int reference = scopes.front().variablesReference;
        client_->request("variables", {{"variablesReference", reference}}, [this, reference](const DapIncoming& variables) {
            if (!variables.success || state_ != State::kStopped) return;
            if (window_ != nullptr) window_->setChildren(reference, readVariables(variables.body));
        });
    });
}

// True means the hover belongs to the session, even when there is nothing to show; false, outside
// a stop, leaves it to the caller.
bool DebugSession::hoverAt(intptr_t position) {
    if (state_ != State::kStopped) return false;
    if (position < 0 || frames_.empty() || host_.mainViewBuffer() == 0 || !client_) return true;
    const LRESULT line = host_.sendToMainView(SCI_LINEFROMPOSITION, static_cast<WPARAM>(position));
    const LRESULT start = host_.sendToMainView(SCI_POSITIONFROMLINE, static_cast<WPARAM>(line));
    // With a null buffer SCI_GETLINE returns the line's length in bytes, line end included. The
    // second call writes no terminating zero, so text has exactly that size. A line starting at
    // 200 and a position of 207 give offset 7.
    const LRESULT length = host_.sendToMainView(SCI_GETLINE, static_cast<WPARAM>(line), 0);
    if (start < 0 || length <= 0 || position < start || position - start >= length) return true;
    std::string text(static_cast<size_t>(length), '\0');
    host_.sendToMainView(SCI_GETLINE, static_cast<WPARAM>(line), reinterpret_cast<LPARAM>(text.data()));
    const std::string expression = hoverExpression(text, static_cast<size_t>(position - start));
    if (expression.empty()) return true;
    // Remembers the latest question: when the mouse has gone from 207 to 340, the answer for 207
    // no longer matches and shows no tip. The -1 set by hoverEnded() matches no position, as
    // negative ones are turned away above.
    hoverAsked_ = position;
    client_->request("evaluate", {{"expression", expression}, {"frameId", frames_.front().id}, {"context", "hover"}},
                     [this, position, expression](const DapIncoming& answer) {
                         if (!answer.success || state_ != State::kStopped || hoverAsked_ != position) return;
                         std::string value = answer.body.is_object() ? answer.body.value("result", std::string()) : std::string();
                         if (value.size() > kTipValueBytes) value = value.substr(0, kTipValueBytes) + "...";
                         const std::string tip = expression + " = " + value;
                         host_.sendToMainView(SCI_CALLTIPSHOW, static_cast<WPARAM>(position), reinterpret_cast<LPARAM>(tip.c_str()));
                         tipShown_ = true;
                     });
    return true;
}

void DebugSession::hoverEnded() {
    hoverAsked_ = -1;
    // Without the flag, a call tip put up by something else would be closed as well.
    if (tipShown_) host_.sendToMainView(SCI_CALLTIPCANCEL);
    tipShown_ = false;
}

void DebugSession::resume(const char* command) {
    if (state_ != State::kStopped || !client_) return;
    // Set without waiting for the adapter's answer, so that a second step or a hover is refused at
    // once. thread_ is kept, unlike frames_, because pause() needs it.
    state_ = State::kRunning;
    hoverEnded();
    breakpoints_.showStoppedAt(-1);
    frames_.clear();
    client_->request(command, {{"threadId", thread_}});
}

void DebugSession::stepOver() { resume("next"); }
void DebugSession::stepInto() { resume("stepIn"); }
void DebugSession::stepOut() { resume("stepOut"); }

void DebugSession::pause() {
    if (state_ != State::kRunning || !client_) return;
    // thread_ is 0 until a first stop has chosen one. state_ stays kRunning here and changes when
    // the stopped event arrives.
    if (thread_ > 0) {
        client_->request("pause", {{"threadId", thread_}});
        return;
    }
    // Nothing stopped yet: the first goroutine the adapter lists (no id is the same in every program).
    client_->request("threads", nullptr, [this](const DapIncoming& answer) {
        const std::vector<int> ids = answer.success ? readThreadIds(answer.body) : std::vector<int>();
        // A breakpoint may have been hit while the list was under way, and then there is nothing
        // left to pause.
        if (state_ != State::kRunning || !client_ || ids.empty()) return;
        client_->request("pause", {{"threadId", ids.front()}});
    });
}

void DebugSession::runToCursor() {
    if (state_ != State::kStopped || host_.mainViewBuffer() == 0) return;
    const LRESULT caret = host_.sendToMainView(SCI_GETCURRENTPOS);
    const std::wstring path = host_.currentFilePath();
    if (caret < 0 || path.empty()) return;
    temporaryPath_ = path;
    temporaryLine_ = static_cast<int>(host_.sendToMainView(SCI_LINEFROMPOSITION, static_cast<WPARAM>(caret))) + 1;
    // The line goes out before continue does, or the program could run past it.
    sendBreakpoints(path);
    resume("continue");
}

void DebugSession::stopDebugging() {
    if (!active()) return;
    end(L"stopped");
}

void DebugSession::end(const std::wstring& how) {
    if (state_ == State::kIdle) return;
    state_ = State::kIdle;
    if (client_) {
        // The client is stopped but not destroyed, because end() can run inside one of its
        // callbacks, as on a terminated event. When the client ended by itself, its stop() returns
        // at once.
        client_->onEvent = nullptr;
        client_->onEnded = nullptr;
        client_->stop();  // dlv and the program are ended with it (its job)
    }
    breakpoints_.showStoppedAt(-1);
    if (window_ != nullptr) window_->clear();
    frames_.clear();
    // The thread and the temporary line belong to this run: left in place, the next session's
    // pause() would name an old goroutine and its configure() could send the old line.
    thread_ = 0;
    temporaryLine_ = 0;
    temporaryPath_.clear();
    if (outputPieces_) output_.endOutput();
    outputPieces_ = false;
    output_.appendText(L"debugging ended: " + how);
    say(L"Kelto: debugging ended");
}
