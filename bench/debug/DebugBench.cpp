// The debugger's costs, each against a reference measured in the same run:
//  (a) the editor thread's time for one stop shown (the fake dlv.exe of tests/fixtures, a stop as
//      deep as a server's: 50 frames, 200 locals), from the stopped event to the stack, the scopes
//      and the variables in the "Go debug" window and the caret on the line: the time spent inside
//      the dispatch of the editor thread's messages only, never the waiting for dlv; against one
//      SCI_GETLENGTH round trip to a view times the editor and view messages the plugin sent while
//      showing it — target below 3;
//  (b) with the real dlv.exe and go.exe (build/go, 64-bit build): "debug" (F6) to the breakpoint
//      shown (the caret on its line, the window filled) against the same session driven by a bare
//      client of the debug adapter protocol (dlv started the same way, connecting back; initialize,
//      launch, setBreakpoints, configurationDone, the stop, threads, stackTrace, scopes, variables)
//      — target below 1.2. One run of each warms the build cache first; the runs are interleaved.
// Each figure is the median of its rounds. Debugging needs 64-bit Windows: the 32-bit build skips.
//   bench_debug [rounds of (a)] [rounds of (b)]     (default 15, 5)

#include "BareDapClient.h"
#include "BenchClock.h"
#include "BuiltDelve.h"
#include "BuiltGoToolchain.h"
#include "ControlTexts.h"
#include "EnvironmentGuard.h"
#include "StandInEditor.h"
#include "TestFiles.h"
#include "TextConversion.h"
#include "debug/DapMessages.h"
#include "process/ProcessRunner.h"

#include <windows.h>
#include <tlhelp32.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace {

constexpr double kStopTarget = 3.0;
constexpr double kSessionTarget = 1.2;
constexpr DWORD kBound = 20000;
constexpr DWORD kLaunchBound = 240000;
constexpr int kToggleBreakpoint = 19, kDebug = 20, kStopDebugging = 21, kStepOver = 22;
constexpr int kRoundTrips = 100000;
constexpr int kLocals = 200;
constexpr int kStackLevels = 50;  // as many frames as the plugin asks for

// (b)'s program: a loop whose line 8 is the breakpoint.
const std::string kCounter =
    "package main\n"
    "\n"
    "import \"fmt\"\n"
    "\n"
    "func main() {\n"
    "\ttotal := 0\n"
    "\tfor i := 1; i <= 3; i++ {\n"
    "\t\ttotal += i\n"             // 8
    "\t\tfmt.Println(total)\n"
    "\t}\n"
    "}\n";
constexpr int kCounterLine = 8;

volatile LRESULT sink = 0;
int sentOnThread = 0;  // messages sent to any window of the editor's thread, while counted

LRESULT CALLBACK countSent(int code, WPARAM wParam, LPARAM lParam) {
    if (code == HC_ACTION) ++sentOnThread;
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// A main long enough for every step of the rounds to stay inside it; the breakpoint on line 5.
std::string longMain() {
    std::string text = "package main\n\nfunc main() {\n\tn := 0\n";
    for (int i = 0; i < 120; ++i) text += "\tn++\n";
    return text + "\tprintln(n)\n}\n";
}

int caretLine(StandInEditor& editor) {
    const std::string& text = editor.current().text;
    return static_cast<int>(std::count(text.begin(), text.begin() + editor.current().caret, '\n')) + 1;
}

HWND debugWindow(StandInEditor& editor) {
    for (const LoggedMessage& docked : editor.messages(NPPM_DMMREGASDCKDLG))
        if (docked.dock.name == L"Go debug") return docked.dock.client;
    return nullptr;
}

// The editor and view messages the plugin sent (its own numbers, from WM_USER on), counted.
int pluginMessages(const StandInEditor& editor) {
    int sent = 0;
    for (const auto& [message, times] : editor.received)
        if (message >= WM_USER) sent += times;
    return sent;
}

// Pumps the editor thread's messages until done() holds, adding the time spent inside their
// dispatch to `busy`; false when the bound passed first.
bool pumpTimed(const std::function<bool()>& done, DWORD boundMs, double& busy) {
    const ULONGLONG end = GetTickCount64() + boundMs;
    for (;;) {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            const double start = secondsNow();
            TranslateMessage(&message);
            DispatchMessageW(&message);
            busy += secondsNow() - start;
        }
        if (done()) return true;
        const ULONGLONG now = GetTickCount64();
        if (now >= end) return false;
        MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(std::min<ULONGLONG>(end - now, 20)), QS_ALLINPUT);
    }
}

struct StopTiming {
    std::vector<double> busy;     // seconds on the editor's thread per stop
    std::vector<double> messages; // editor and view messages per stop
    double roundTrip = 0;         // one SCI_GETLENGTH
    int everyMessage = 0;         // messages sent on the editor's thread in one stop, any window's
};

// (a) Stops made by a step each, one line further; the first stop (which opens the window) warms.
bool benchStop(int rounds, StopTiming& timing) {
    EnvironmentGuard env;
    env.set(L"GOBIN", fixturesDirectory() + L"\\gobin");
    env.set(L"PATH", fixturesDirectory() + L"\\dlvbin");
    env.set(L"KELTO_FAKE_DAP_DEEP", L"1");
    for (const wchar_t* name : {L"KELTO_FAKE_DAP_LOG", L"KELTO_FAKE_DAP_FAULT", L"KELTO_FAKE_DAP_RUNS", L"KELTO_FAKE_DAP_THREADS",
                                L"KELTO_FAKE_DAP_STOP_THREAD", L"KELTO_FAKE_DAP_LAUNCH_MS"})
        env.unset(name);
    StandInEditor editor;
    const std::wstring work = editor.makeTempDirectory(L"bench-debug");
    editor.configDirectory = work;
    editor.allocatableMarkersFrom = 16;
    const std::wstring module = work + L"\\deep";
    const std::string text = longMain();
    if (!makeDirectories(module) || !writeFileBytes(module + L"\\go.mod", "module example.com/deep\n\ngo 1.24\n") ||
        !writeFileBytes(module + L"\\main.go", text) || !editor.load())
        return false;
    editor.setInfo();
    editor.ready();
    editor.activate(editor.addDocument(module + L"\\main.go", text, 0));
    editor.current().caret = static_cast<intptr_t>(text.find("\tn++"));
    editor.runCommand(kToggleBreakpoint);
    editor.runCommand(kDebug);

    // Shown: the caret on the stop's line, the 50 frames, the 200 locals of that stop.
    int line = 5;
    HWND frames = nullptr, tree = nullptr;
    const auto shown = [&] {
        if (caretLine(editor) != line || tree == nullptr) return false;
        const std::vector<std::wstring> items = treeViewTexts(tree);
        return items.size() == kLocals + 1 && listBoxRows(frames).size() == 50 &&
               items.back() == L"v199 = " + std::to_wstring(1000 * line + kLocals - 1) + L" (int)";
    };
    if (!editor.pumpUntil([&] {
            if (tree == nullptr && debugWindow(editor) != nullptr) {
                frames = GetDlgItem(debugWindow(editor), 102);
                tree = GetDlgItem(debugWindow(editor), 103);
            }
            return shown();
        }, kBound))
        return false;
    for (int round = 0; round < rounds; ++round) {
        editor.runCommand(kStepOver);
        ++line;
        const int before = pluginMessages(editor);
        double busy = 0;
        if (!pumpTimed(shown, kBound, busy)) return false;
        timing.busy.push_back(busy);
        timing.messages.push_back(pluginMessages(editor) - before);
    }
    // One more stop, untimed, with every message sent on the thread counted: the plugin's own
    // windows' included, and what the controls send on their own.
    const HHOOK hook = SetWindowsHookExW(WH_CALLWNDPROC, countSent, nullptr, GetCurrentThreadId());
    editor.runCommand(kStepOver);
    ++line;
    sentOnThread = 0;
    double untimed = 0;
    const bool counted = hook != nullptr && pumpTimed(shown, kBound, untimed);
    timing.everyMessage = counted ? sentOnThread : 0;
    if (hook != nullptr) UnhookWindowsHookEx(hook);
    double best = 1e30;
    for (int round = 0; round < 5; ++round) {
        const double start = secondsNow();
        for (int i = 0; i < kRoundTrips; ++i) sink = sink + SendMessageW(editor.mainView, SCI_GETLENGTH, 0, 0);
        best = std::min(best, secondsNow() - start);
    }
    timing.roundTrip = best / kRoundTrips;
    editor.runCommand(kStopDebugging);
    editor.shutdown();
    return true;
}

// (b) The session the plugin runs, from F6 to the stop shown; nothing of it left running after.
struct RealSession {
    StandInEditor& editor;
    int document;
    HWND tree = nullptr;

    bool run(double& seconds) {
        editor.activate(document);
        const double start = secondsNow();
        editor.runCommand(kDebug);
        const bool shown = editor.pumpUntil([&] {
            if (tree == nullptr && debugWindow(editor) != nullptr) tree = GetDlgItem(debugWindow(editor), 103);
            return caretLine(editor) == kCounterLine && editor.document(document).markerLines(18) == std::vector<int>{kCounterLine - 1} &&
                   tree != nullptr && treeViewTexts(tree).size() >= 3;  // Locals, total, i
        }, kLaunchBound);
        seconds = secondsNow() - start;
        const DWORD self = GetCurrentProcessId();
        editor.runCommand(kStopDebugging);
        editor.pumpUntil([&] { return !hasChildNamed(self, L"dlv"); }, kBound);
        return shown;
    }

    static bool hasChildNamed(DWORD parent, const std::wstring& prefix);
};

bool RealSession::hasChildNamed(DWORD parent, const std::wstring& prefix) {
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return false;
    PROCESSENTRY32W entry = {};
    entry.dwSize = sizeof(entry);
    bool found = false;
    for (BOOL more = Process32FirstW(snapshot, &entry); more && !found; more = Process32NextW(snapshot, &entry))
        found = entry.th32ParentProcessID == parent && _wcsnicmp(entry.szExeFile, prefix.c_str(), prefix.size()) == 0;
    CloseHandle(snapshot);
    return found;
}

// (b) The same session by a bare client: dlv started the same way (connecting back), the same
// requests in the same order, until the first scope's variables are in.
bool bareSession(const std::wstring& dlv, const std::wstring& module, double& elapsed) {
    using std::chrono::seconds;
    const double start = secondsNow();
    unsigned short port = 0;
    Socket listener = listenOnLoopback(port);
    if (listener.get() == INVALID_SOCKET) return false;
    ProcessRunner adapter(L"\"" + dlv + L"\" dap --client-addr=127.0.0.1:" + std::to_wstring(port), module);
    adapter.runInJob();
    if (!adapter.start() || !readable(listener.get(), std::chrono::steady_clock::now() + seconds(30))) return false;
    Socket connection(accept(listener.get(), nullptr, nullptr));
    if (connection.get() == INVALID_SOCKET) return false;
    DapClient dap(connection.get());
    LaunchTarget target;
    target.folder = narrow(module);
    bool stopped = false;
    [&] {
        if (!dap.response(dap.request("initialize", initializeArguments()))) return;
        if (!dap.response(dap.request("launch", launchArguments(target)), seconds(kLaunchBound / 1000))) return;
        if (!dap.event(0, "initialized")) return;
        const std::string source = narrow(module + L"\\main.go");
        if (!dap.response(dap.request("setBreakpoints", setBreakpointsArguments(source, {kCounterLine})))) return;
        const size_t mark = dap.received.size();
        if (!dap.response(dap.request("configurationDone"))) return;
        const auto stop = dap.event(mark, "stopped");
        if (!stop) return;
        const int thread = (*stop)["body"].value("threadId", 0);
        if (!dap.response(dap.request("threads"))) return;
        const auto trace = dap.response(dap.request("stackTrace", {{"threadId", thread}, {"startFrame", 0}, {"levels", kStackLevels}}));
        if (!trace || (*trace)["body"]["stackFrames"].empty()) return;
        const auto scopes = dap.response(dap.request("scopes", {{"frameId", (*trace)["body"]["stackFrames"][0].value("id", 0)}}));
        if (!scopes || (*scopes)["body"]["scopes"].empty()) return;
        const int reference = (*scopes)["body"]["scopes"][0].value("variablesReference", 0);
        const auto variables = dap.response(dap.request("variables", {{"variablesReference", reference}}));
        stopped = variables && variables->value("success", false) && (*trace)["body"]["stackFrames"][0].value("line", 0) == kCounterLine;
    }();
    elapsed = secondsNow() - start;
    dap.request("disconnect", {{"terminateDebuggee", true}});
    adapter.waitFor(kBound);
    return stopped;
}

struct SessionTiming {
    std::vector<double> plugin, bare;
};

// (b) Returns false when a session did not reach its stop; `skipped` when this build has no dlv.exe.
bool benchSession(int rounds, SessionTiming& timing, bool& skipped) {
    const std::wstring dlv = builtDelvePath();
    skipped = dlv.empty();
    if (skipped) return true;
    EnvironmentGuard env;
    const std::wstring goRoot = useBuiltGoToolchain(env, L"bench-debug-cache");
    if (goRoot.empty()) {
        skipped = true;
        return true;
    }
    wchar_t system[MAX_PATH] = {};
    GetSystemDirectoryW(system, MAX_PATH);
    env.set(L"PATH", dlv.substr(0, dlv.rfind(L'\\')) + L";" + goRoot + L"\\bin;" + system);
    env.set(L"GOBIN", goRoot + L"\\bin");
    StandInEditor editor;
    const std::wstring work = editor.makeTempDirectory(L"bench-dlv");
    editor.configDirectory = work;
    editor.allocatableMarkersFrom = 16;
    const std::wstring module = work + L"\\counter";
    if (!makeDirectories(module) || !writeFileBytes(module + L"\\go.mod", "module example.com/counter\n\ngo 1.22\n") ||
        !writeFileBytes(module + L"\\main.go", kCounter) || !editor.load())
        return false;
    editor.setInfo();
    editor.ready();
    RealSession session{editor, editor.addDocument(module + L"\\main.go", kCounter, 0)};
    editor.activate(session.document);
    size_t at = 0;
    for (int line = 1; line < kCounterLine; ++line) at = kCounter.find('\n', at) + 1;
    editor.current().caret = static_cast<intptr_t>(at);
    editor.runCommand(kToggleBreakpoint);
    for (int round = -1; round < rounds; ++round) {  // round -1 warms the build cache for both
        double plugin = 0, bare = 0;
        if (!session.run(plugin) || !bareSession(dlv, module, bare)) return false;
        if (round < 0) continue;
        timing.plugin.push_back(plugin);
        timing.bare.push_back(bare);
    }
    editor.shutdown();
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
    if (sizeof(void*) != 8) {
        std::printf("bench_debug: skipped, debugging runs in the 64-bit build (tools/x64.sh bench)\n");
        return 0;
    }
    StopTiming stop;
    if (!benchStop(rounds, stop)) {
        std::printf("bench_debug: the stop with the fake dlv was not shown\n");
        return 1;
    }
    const double messages = median(stop.messages);
    const double reference = stop.roundTrip * messages;
    const double ratioA = median(stop.busy) / reference;
    std::printf("(a) one stop shown (50 frames, 200 locals): %.3f ms on the editor's thread; %.0f editor and view messages,"
                " %.2f us per SCI_GETLENGTH round trip, reference %.3f ms; ratio %.2f (target < %.1f)\n",
                median(stop.busy) * 1e3, messages, stop.roundTrip * 1e6, reference * 1e3, ratioA, kStopTarget);
    std::printf("    for comparison: %d messages sent on the editor's thread in all (the window's controls too),"
                " ratio %.1f against as many round trips\n",
                stop.everyMessage, median(stop.busy) / (stop.roundTrip * std::max(stop.everyMessage, 1)));
    std::fflush(stdout);

    SessionTiming session;
    bool skipped = false;
    if (!benchSession(argc > 2 ? std::max(1, std::atoi(argv[2])) : 5, session, skipped)) {
        std::printf("bench_debug: a session with the real dlv.exe did not reach its breakpoint\n");
        return 1;
    }
    if (skipped) {
        std::printf("(b) skipped: no dlv.exe or go.exe in build/go/1.24 (tools/x64.sh)\n");
        return ratioA < kStopTarget ? 0 : 1;
    }
    const double ratioB = median(session.plugin) / median(session.bare);
    std::printf("(b) F6 to the breakpoint shown, real dlv: through the plugin %.0f ms, bare client %.0f ms, ratio %.3f"
                " (target < %.1f)\n",
                median(session.plugin) * 1e3, median(session.bare) * 1e3, ratioB, kSessionTarget);
    return ratioA < kStopTarget && ratioB < kSessionTarget ? 0 : 1;
}
