// The debugger through the real DLL in the stand-in editor, with the fake dlv.exe of
// tests/fixtures: breakpoints as markers that move with the text and come back with their file, a
// session from F6 to the program's end (the breakpoints sent by their current lines, the stop
// shown at its file and line, the program's output and the end in the output window, nothing of
// dlv left running), an unplaced breakpoint drawn as such, stop debugging, the test at the caret
// debugged, go commands refused meanwhile, pause while the program runs; and on 32-bit Windows, the one word that debugging
// needs 64-bit Windows.

#include "ControlTexts.h"
#include "EnvironmentGuard.h"
#include "FakeToolLog.h"
#include "StandInEditor.h"
#include "TestFiles.h"
#include "TextConversion.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <commctrl.h>  // the tree's messages

#include <string>
#include <vector>

namespace {

using nlohmann::json;

constexpr DWORD kBound = 20000;
constexpr int kGoTest = 1, kToggleBreakpoint = 19, kDebug = 20, kStopDebugging = 21, kStepOver = 22, kPause = 25, kRunToCursor = 26;

// Written to disk and opened in the editor from this one string, so both agree at the start. The
// tests name these line numbers; a line added here shifts them.
const std::string kMain =
    "package main\n"            // 1
    "\n"                        // 2
    "func main() {\n"           // 3
    "\tn := 10\n"               // 4
    "\tfor i := 0; i < n; i++ {\n"  // 5
    "\t\tprintln(i)\n"          // 6
    "\t}\n"                     // 7
    "}\n";                      // 8
const std::string kTest =
    "package main\n"
    "\n"
    "import \"testing\"\n"
    "\n"
    "func TestLoop(t *testing.T) {\n"
    "\tt.Log(\"x\")\n"
    "}\n";

// A 64-bit build proves it by running. A 32-bit build asks whether it runs under WOW64, which
// exists only on 64-bit Windows; a failed call counts as no.
bool runs64BitPrograms() {
#if defined(_WIN64)
    return true;
#else
    BOOL wow64 = FALSE;
    return IsWow64Process(GetCurrentProcess(), &wow64) && wow64;
#endif
}

class DebuggerTest : public testing::Test {
protected:
    // The environment, configuration directory and marker range are set before load(), so the DLL
    // finds them whenever it reads them. A failed ASSERT here keeps the test body from running.
    void SetUp() override {
        env.set(L"GOBIN", fixturesDirectory() + L"\\gobin");  // the fake go.exe: no probe
        env.unset(L"GOPATH");
        work = editor.makeTempDirectory(L"debug");
        editor.configDirectory = work;
        dapLog = work + L"\\dap.log";
        goLog = work + L"\\go.log";
        env.set(L"KELTO_FAKE_DAP_LOG", dapLog);
        env.set(L"KELTO_FAKE_LOG", goLog);
        env.unset(L"KELTO_FAKE_DAP_FAULT");
        // Switches of the fake dlv that one test sets; a value inherited from outside would change
        // how the others' sessions run.
        for (const wchar_t* name : {L"KELTO_FAKE_DAP_RUNS", L"KELTO_FAKE_DAP_THREADS", L"KELTO_FAKE_DAP_STOP_THREAD", L"KELTO_FAKE_DAP_DEEP"})
            env.unset(name);
        // Replaces the whole PATH, so a dlv installed on the machine is not found in place of the
        // fake one.
        env.set(L"PATH", fixturesDirectory() + L"\\dlvbin");
        // The plugin's markers are therefore 16 for a breakpoint, 17 for one dlv could not place,
        // 18 for the stop and 19 for the stop line's background. The tests use these numbers
        // directly.
        editor.allocatableMarkersFrom = 16;
        module = work + L"\\loop";
        ASSERT_TRUE(makeDirectories(module));
        ASSERT_TRUE(writeFileBytes(module + L"\\go.mod", "module example.com/loop\n\ngo 1.24\n"));
        ASSERT_TRUE(writeFileBytes(module + L"\\main.go", kMain));
        ASSERT_TRUE(editor.load());
        editor.setInfo();
        editor.ready();
        main = editor.addDocument(module + L"\\main.go", kMain, 0);
        editor.activate(main);
    }
    // Runs even when SetUp failed before the DLL was loaded, hence the check. The violations are
    // counted after shutdown so that those raised during it are included.
    void TearDown() override {
        if (editor.loaded()) editor.shutdown();
        EXPECT_EQ(editor.accessViolations(), 0);
    }

    void caretOnLine(int line) {  // from 1
        size_t at = 0;
        for (int i = 1; i < line; ++i) at = editor.current().text.find('\n', at) + 1;
        editor.current().caret = static_cast<intptr_t>(at);
    }
    // The lines (from 1) holding the plugin's breakpoint marker in a document.
    std::vector<int> breakpointLines(int index, int marker = 16) {
        std::vector<int> lines;
        for (const int line : editor.document(index).markerLines(marker)) lines.push_back(line + 1);
        return lines;
    }
    // Reads the log afresh at each call, so it can serve as the condition of a wait. The requests
    // come back in the order dlv logged them.
    std::vector<json> dapRequests(const std::string& command) const {
        std::vector<json> found;
        const std::string log = readFileBytes(dapLog);
        size_t start = 0;
        while (start < log.size()) {
            size_t end = log.find('\n', start);
            if (end == std::string::npos) end = log.size();
            // With exceptions off, a line that is not JSON parses to a discarded value, which is
            // no object and is skipped. That covers the opening "start" line and a line dlv has
            // only half written, which a later call finds complete.
            const json message = json::parse(log.substr(start, end - start), nullptr, false);
            if (message.is_object() && message.value("command", "") == command) found.push_back(message);
            start = end + 1;
        }
        return found;
    }
    // The log opens with "start " and the process id. The number begins after those six characters
    // and stoul stops at the first non-digit, so "start 4321" gives 4321. Without that opening the
    // result is 0.
    DWORD dlvPid() const {
        const std::string log = readFileBytes(dapLog);
        return log.rfind("start ", 0) == 0 ? static_cast<DWORD>(std::stoul(log.substr(6))) : 0;
    }
    // A process that cannot be opened counts as ended. Otherwise the state is polled without
    // blocking, so the editor goes on handling messages meanwhile; the open handle keeps the id
    // from being reused during the wait.
    bool gone(DWORD pid) {
        HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, pid);
        if (process == nullptr) return true;
        const bool ended = editor.pumpUntil([&] { return WaitForSingleObject(process, 0) == WAIT_OBJECT_0; }, kBound);
        CloseHandle(process);
        return ended;
    }
    // Compares the whole text. One left over from an earlier stop satisfies it at once, so a wait
    // for the same text twice in a row proves nothing about the second stop.
    bool waitForStatus(const std::wstring& text) {
        return editor.pumpUntil([&] { return editor.statusFields[0] == text; }, kBound);
    }

    EnvironmentGuard env;
    StandInEditor editor;
    std::wstring work, module, dapLog, goLog;
    int main = -1;
};

TEST_F(DebuggerTest, BreakpointsAreMarkersThatMoveWithTheTextAndComeBackWithTheirFile) {
    caretOnLine(6);
    editor.runCommand(kToggleBreakpoint);
    EXPECT_EQ(breakpointLines(main), (std::vector<int>{6}));
    const StandInEditor::MarginSettings& margin = editor.margins[0][5];
    EXPECT_TRUE(margin.sensitive) << "a margin of the plugin's own, after the editor's five";
    // Marker 19 is left out on purpose: Scintilla draws a marker that no margin's mask holds as
    // the background of its line.
    EXPECT_EQ(margin.mask, (1 << 16) | (1 << 17) | (1 << 18));
    EXPECT_EQ(editor.markerSymbols[16], 0) << "a circle";

    // A line typed above moves it with its text; a click in the margin adds one.
    editor.edit(0, 0, "// loop\n");
    EXPECT_EQ(breakpointLines(main), (std::vector<int>{7}));
    editor.marginClick(static_cast<intptr_t>(editor.current().text.find("\tn := 10")), 5);
    EXPECT_EQ(breakpointLines(main), (std::vector<int>{5, 7}));
    editor.marginClick(static_cast<intptr_t>(editor.current().text.find("\tn := 10")), 1);
    EXPECT_EQ(breakpointLines(main), (std::vector<int>{5, 7})) << "a click in the editor's own margin is the editor's";
    // F9 again on a line that has one takes it away.
    caretOnLine(5);
    editor.runCommand(kToggleBreakpoint);
    EXPECT_EQ(breakpointLines(main), (std::vector<int>{7}));

    // Closed and opened again, the file has its breakpoint back.
    const std::string text = editor.document(main).text;
    editor.closeIn(main, 0);
    const int again = editor.addDocument(module + L"\\main.go", text, 0);
    editor.activate(again);
    EXPECT_EQ(breakpointLines(again), (std::vector<int>{7}));
}

TEST_F(DebuggerTest, ASessionStopsAtTheBreakpointByItsCurrentLineAndEndsWithTheProgram) {
    if (!runs64BitPrograms()) GTEST_SKIP() << "dlv debugs windows/amd64 programs: the 64-bit suite runs this";
    caretOnLine(6);
    editor.runCommand(kToggleBreakpoint);
    // The program on disk stays as it was; the edit is there to tell the marker's present line
    // from the one it was set on.
    editor.edit(0, 0, "// loop\n");  // the breakpoint is now on line 7
    caretOnLine(1);
    editor.runCommand(kToggleBreakpoint);  // line 1 has no code: not placed
    editor.runCommand(kDebug);
    ASSERT_TRUE(waitForStatus(L"Kelto: stopped at a breakpoint"));
    const std::vector<json> launched = dapRequests("launch");
    ASSERT_EQ(launched.size(), 1u);
    EXPECT_EQ(launched[0]["arguments"]["mode"], "debug");
    EXPECT_EQ(launched[0]["arguments"]["program"], narrow(module));
    const std::vector<json> sentBreakpoints = dapRequests("setBreakpoints");
    ASSERT_EQ(sentBreakpoints.size(), 1u);
    // The inner braces hold a name and a value, which the library reads as an object, so this is
    // an array of two objects.
    EXPECT_EQ(sentBreakpoints[0]["arguments"]["breakpoints"], json::array({{{"line", 1}}, {{"line", 7}}}));
    EXPECT_EQ(sentBreakpoints[0]["arguments"]["source"]["path"], narrow(module + L"\\main.go"));
    // The argument must stand before the first line break, that is, in the first line. Were it
    // missing, find would give npos and the comparison would fail.
    EXPECT_LT(editor.outputText().find(L"dap --client-addr=127.0.0.1:"), editor.outputText().find(L"\r\n"))
        << "the output window starts with dlv's command line";
    // The stop is shown at its line: the caret there, the plugin's marks on it.
    ASSERT_TRUE(editor.pumpUntil([&] { return !editor.document(main).markerLines(18).empty(); }, kBound));
    EXPECT_EQ(editor.document(main).markerLines(18), (std::vector<int>{6}));
    EXPECT_EQ(editor.document(main).markerLines(19), (std::vector<int>{6})) << "the line's background";
    EXPECT_EQ(editor.document(main).caret, static_cast<intptr_t>(editor.document(main).text.find("\t\tprintln")));
    EXPECT_EQ(editor.document(main).markerLines(17), (std::vector<int>{0})) << "the breakpoint dlv could not place";

    // The "Go debug" window: the stack of the goroutine that stopped, its locals, a struct opened.
    const std::vector<LoggedMessage> docked = editor.messages(NPPM_DMMREGASDCKDLG);
    // Registration order decides the index: the debug window is the second one docked.
    ASSERT_EQ(docked.size(), 2u) << "the output window, then the debug window";
    EXPECT_EQ(docked[1].dock.name, L"Go debug");
    const HWND window = docked[1].dock.client;
    const HWND stack = GetDlgItem(window, 102), tree = GetDlgItem(window, 103);
    // Three texts are the Locals node and its two variables; until they are there the stack and
    // the tree may still be filling.
    ASSERT_TRUE(editor.pumpUntil([&] { return treeViewTexts(tree).size() >= 3; }, kBound));
    EXPECT_EQ(listBoxRows(stack), (std::vector<std::wstring>{L"main.main  main.go:7", L"runtime.main"}));
    EXPECT_EQ(treeViewTexts(tree), (std::vector<std::wstring>{L"Locals", L"n = 10 (int)", L"p = main.Point {X: 1, Y: 2} (main.Point)"}));
    // Child 1 of the Locals node is p, the struct; child 0 is n.
    const HTREEITEM point = treeViewChildren(tree, treeViewRoots(tree).at(0)).at(1);
    // Opening p adds its two fields, which takes the tree from three texts to five. X comes right
    // after p, at index 3.
    SendMessageW(tree, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(point));
    ASSERT_TRUE(editor.pumpUntil([&] { return treeViewTexts(tree).size() == 5; }, kBound));
    EXPECT_EQ(treeViewTexts(tree)[3], L"X = 1 (int)");

    // Stopped, the mouse resting on a name shows its value, and moving on closes it.
    const size_t name = editor.document(main).text.find("println(i)") + 8;
    editor.dwellStart(static_cast<intptr_t>(name));
    ASSERT_TRUE(editor.pumpUntil([&] { return !editor.messages(SCI_CALLTIPSHOW).empty(); }, kBound));
    EXPECT_EQ(editor.messages(SCI_CALLTIPSHOW).back().bytes, "i = 42");
    EXPECT_EQ(editor.messages(SCI_CALLTIPSHOW).back().wParam, name);
    EXPECT_EQ(dapRequests("evaluate").at(0)["arguments"]["context"], "hover");
    editor.dwellEnd();
    // Compares places in the message log: the last cancel must come after the last show, as
    // cancels sent earlier prove nothing.
    EXPECT_GT(editor.lastIndex(SCI_CALLTIPCANCEL), editor.lastIndex(SCI_CALLTIPSHOW));

    // A step, then on to the end.
    editor.runCommand(kStepOver);
    ASSERT_TRUE(waitForStatus(L"Kelto: stopped after a step"));
    ASSERT_TRUE(editor.pumpUntil([&] { return editor.document(main).markerLines(18) == std::vector<int>{7}; }, kBound));
    // Read while the session is on, to be checked after its end.
    const DWORD pid = dlvPid();
    editor.runCommand(kDebug);  // F6 while stopped continues
    ASSERT_TRUE(editor.pumpUntil([&] { return editor.outputText().find(L"debugging ended: the program ended") != std::wstring::npos; }, kBound));
    EXPECT_NE(editor.outputText().find(L"done\r\n"), std::wstring::npos) << "the program's output";
    EXPECT_TRUE(editor.document(main).markerLines(18).empty()) << "the stop's marks go";
    EXPECT_EQ(SendMessageW(tree, TVM_GETCOUNT, 0, 0), 0) << "and the window's parts";
    EXPECT_EQ(breakpointLines(main), (std::vector<int>{7})) << "the breakpoints stay";
    EXPECT_TRUE(gone(pid)) << "no dlv is left running";
}

TEST_F(DebuggerTest, StopDebuggingEndsDlvAndGoCommandsWaitForIt) {
    if (!runs64BitPrograms()) GTEST_SKIP() << "dlv debugs windows/amd64 programs: the 64-bit suite runs this";
    caretOnLine(6);
    editor.runCommand(kToggleBreakpoint);
    editor.runCommand(kDebug);
    ASSERT_TRUE(waitForStatus(L"Kelto: stopped at a breakpoint"));
    editor.runCommand(kGoTest);
    EXPECT_TRUE(readFakeToolLog(goLog).empty()) << "no go command while a session runs";
    // Taken before the stop, so that the check below concerns this session's dlv.
    const DWORD pid = dlvPid();
    editor.runCommand(kStopDebugging);
    // Looked up without a wait: the line must be there when the command returns.
    EXPECT_NE(editor.outputText().find(L"debugging ended: stopped"), std::wstring::npos);
    EXPECT_TRUE(gone(pid));
    // Counted after dlv has ended, when its log can no longer grow.
    EXPECT_EQ(dapRequests("disconnect").size(), 1u);
    editor.runCommand(kGoTest);
    // Exactly one record also shows that the command refused during the session was dropped and
    // not kept for later.
    EXPECT_EQ(readFakeToolLog(goLog).size(), 1u) << "and go commands run again after it";
}

TEST_F(DebuggerTest, RunToCursorSendsABreakpointForThisRunOnlyAndContinues) {
    if (!runs64BitPrograms()) GTEST_SKIP() << "dlv debugs windows/amd64 programs: the 64-bit suite runs this";
    caretOnLine(4);
    editor.runCommand(kToggleBreakpoint);
    editor.runCommand(kDebug);
    ASSERT_TRUE(waitForStatus(L"Kelto: stopped at a breakpoint"));
    caretOnLine(6);
    editor.runCommand(kRunToCursor);
    // The session's start sends no continue request, so the first one belongs to run to cursor,
    // and by then the new breakpoints must have been sent.
    ASSERT_TRUE(editor.pumpUntil([&] { return dapRequests("continue").size() == 1; }, kBound));
    const std::vector<json> sent = dapRequests("setBreakpoints");
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[1]["arguments"]["breakpoints"], json::array({{{"line", 4}}, {{"line", 6}}})) << "the caret's line, for this run";
    EXPECT_EQ(breakpointLines(main), (std::vector<int>{4})) << "no marker of its own";
    editor.runCommand(kStopDebugging);
}

// dlv's stop after a pause names no goroutine: the one shown is the one that stopped last, else the
// first dlv lists, and the pause is asked of that one too. Stopped, or with no session, pause does nothing.
TEST_F(DebuggerTest, PauseWhileRunningStopsTheGoroutineLastStoppedElseTheFirstListed) {
    if (!runs64BitPrograms()) GTEST_SKIP() << "dlv debugs windows/amd64 programs: the 64-bit suite runs this";
    env.set(L"KELTO_FAKE_DAP_RUNS", L"1");  // the program runs until paused
    // The two goroutines differ so that the cases can be told apart: 7 is listed first, 9 is the
    // one a breakpoint stops on.
    env.set(L"KELTO_FAKE_DAP_THREADS", L"7,9");
    env.set(L"KELTO_FAKE_DAP_STOP_THREAD", L"9");
    editor.runCommand(kPause);
    EXPECT_TRUE(readFileBytes(dapLog).empty()) << "no session: no dlv";
    EXPECT_TRUE(editor.statusFields[0].empty());

    struct Case {
        const char* what;
        bool breakpoint;  // on line 6, hit on goroutine 9 before the program runs on
        int goroutine;
    };
    // The order matters: the second case sets a breakpoint in the shared document, and with it
    // there the first would stop before anything was paused.
    for (const Case& c : {Case{"nothing stopped yet: the first listed", false, 7}, Case{"the one stopped last", true, 9}}) {
        SCOPED_TRACE(c.what);
        // Each case counts requests from zero, so the log of the session before has to go first.
        DeleteFileW(dapLog.c_str());
        if (c.breakpoint) {
            caretOnLine(6);
            editor.runCommand(kToggleBreakpoint);
        }
        editor.runCommand(kDebug);
        if (c.breakpoint) {
            ASSERT_TRUE(waitForStatus(L"Kelto: stopped at a breakpoint"));
            // Variables are requested through ids taken from the stack and its scopes, so by now
            // the stop's own stack request has been sent.
            ASSERT_TRUE(editor.pumpUntil([&] { return !dapRequests("variables").empty(); }, kBound));
            editor.runCommand(kPause);
            editor.runCommand(kDebug);  // continue: it runs on
            ASSERT_TRUE(editor.pumpUntil([&] { return !dapRequests("continue").empty(); }, kBound));
            EXPECT_TRUE(editor.document(main).markerLines(18).empty());
        } else {
            // With no breakpoint there is no stop to wait for; configurationDone ends the set-up,
            // after which the program runs.
            ASSERT_TRUE(editor.pumpUntil([&] { return !dapRequests("configurationDone").empty(); }, kBound));
        }
        EXPECT_TRUE(dapRequests("pause").empty()) << "none while stopped";
        // Moved away so that the check below proves the pause set the caret; after the breakpoint
        // case it already stood on that line.
        editor.current().caret = 0;
        editor.runCommand(kPause);
        ASSERT_TRUE(waitForStatus(L"Kelto: stopped (paused)"));
        ASSERT_TRUE(editor.pumpUntil([&] { return editor.document(main).markerLines(18) == std::vector<int>{5}; }, kBound));
        EXPECT_EQ(editor.document(main).caret, static_cast<intptr_t>(editor.document(main).text.find("\t\tprintln")));
        const std::vector<json> paused = dapRequests("pause");
        ASSERT_EQ(paused.size(), 1u);
        EXPECT_EQ(paused[0]["arguments"]["threadId"], c.goroutine);
        // The latest stack request counts, since the breakpoint case made an earlier one.
        EXPECT_EQ(dapRequests("stackTrace").back()["arguments"]["threadId"], c.goroutine) << "the stack shown";
        HWND window = nullptr;
        for (const LoggedMessage& docked : editor.messages(NPPM_DMMREGASDCKDLG))
            if (docked.dock.name == L"Go debug") window = docked.dock.client;
        ASSERT_NE(window, nullptr);
        const HWND threads = GetDlgItem(window, 101);
        const LRESULT row = SendMessageW(threads, CB_GETCURSEL, 0, 0);
        // The combo box keeps the goroutine's number as the item data of its row, so the check
        // does not depend on the row's text.
        EXPECT_EQ(SendMessageW(threads, CB_GETITEMDATA, static_cast<WPARAM>(row), 0), c.goroutine) << "chosen in the window";

        editor.runCommand(kPause);  // stopped now
        // Nothing is expected to happen, so there is no condition to wait for. The pump runs its
        // full span to give a wrongly sent pause time to reach the log.
        editor.pumpUntil([] { return false; }, 200);
        EXPECT_EQ(dapRequests("pause").size(), 1u) << "none while stopped";
        // Ends the session so that the next case's debug command starts a new one instead of
        // continuing this one.
        editor.runCommand(kStopDebugging);
    }
}

TEST_F(DebuggerTest, TheTestAtTheCaretIsDebuggedAlone) {
    if (!runs64BitPrograms()) GTEST_SKIP() << "dlv debugs windows/amd64 programs: the 64-bit suite runs this";
    ASSERT_TRUE(writeFileBytes(module + L"\\loop_test.go", kTest));
    // The caret stands inside the body of TestLoop, which is how the test to debug is chosen.
    const int test = editor.addDocument(module + L"\\loop_test.go", kTest, static_cast<intptr_t>(kTest.find("t.Log")));
    editor.activate(test);
    editor.runCommand(kDebug);
    ASSERT_TRUE(editor.pumpUntil([&] { return !dapRequests("launch").empty(); }, kBound));
    // Copied, because the vector dapRequests returns is gone at the end of the statement.
    const json arguments = dapRequests("launch")[0]["arguments"];
    EXPECT_EQ(arguments["mode"], "test");
    // The anchors keep the pattern from matching other names that contain it, such as
    // TestLoopTwice.
    EXPECT_EQ(arguments["args"], json::array({"-test.run", "^TestLoop$"}));
    editor.runCommand(kStopDebugging);
}

TEST_F(DebuggerTest, On32BitWindowsDebuggingSaysItNeeds64BitWindowsOnce) {
    // The reverse of the other tests' condition: this one needs a Windows that cannot run dlv.
    if (runs64BitPrograms()) GTEST_SKIP() << "the 32-bit suite's Windows runs no 64-bit programs";
    editor.runCommand(kDebug);
    EXPECT_EQ(editor.statusFields[0], L"Kelto: debugging needs 64-bit Windows (dlv debugs windows/amd64 programs only)");
    // Emptied by hand, so that a second message would be seen; otherwise the first text would
    // still stand there.
    editor.statusFields[0].clear();
    editor.runCommand(kDebug);
    EXPECT_TRUE(editor.statusFields[0].empty()) << "said once";
    EXPECT_TRUE(readFileBytes(dapLog).empty()) << "no dlv started";
}

}  // namespace
