// The debugger through the real DLL with the real dlv.exe and go.exe (windows/amd64, built from the
// distribution's sources) under wine64: a breakpoint in a loop, moved by an edit above it, hit at
// its new line; a step to the next line; continue to the same breakpoint again; the program's
// output in the output window; stop debugging leaving no dlv.exe and no program running; a panic
// stopped with its message; the test at the caret debugged. delve has no windows/386: the 32-bit
// build skips these.

#include "BuiltDelve.h"
#include "BuiltGoToolchain.h"
#include "ControlTexts.h"
#include "EnvironmentGuard.h"
#include "StandInEditor.h"
#include "TestFiles.h"
#include "TextConversion.h"

#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>
#include <tlhelp32.h>

#include <string>
#include <vector>

namespace {

// dlv builds the program under the debugger first: on a cold cache that takes the standard library.
constexpr DWORD kLaunchBound = 240000;
constexpr DWORD kBound = 60000;
constexpr int kToggleBreakpoint = 19, kDebug = 20, kStopDebugging = 21, kStepOver = 22;

const std::string kCounter =
    "package main\n"                  // 1
    "\n"                              // 2
    "import \"fmt\"\n"                // 3
    "\n"                              // 4
    "func main() {\n"                 // 5
    "\ttotal := 0\n"                  // 6
    "\tfor i := 1; i <= 3; i++ {\n"   // 7
    "\t\ttotal += i\n"                // 8
    "\t\tfmt.Println(total)\n"        // 9
    "\t}\n"                           // 10
    "}\n";                            // 11
// A string, a struct and a slice beside the loop's ints, for the window's variables.
const std::string kKinds =
    "package main\n"                                  // 1
    "\n"                                              // 2
    "type point struct{ X, Y int }\n"                 // 3
    "\n"                                              // 4
    "func main() {\n"                                 // 5
    "\tname := \"gopher\"\n"                          // 6
    "\tp := point{X: 1, Y: 2}\n"                      // 7
    "\tvalues := []int{3, 4}\n"                       // 8
    "\tprintln(name, p.X, len(values))\n"             // 9
    "}\n";                                            // 10
const std::string kPanics =
    "package main\n"
    "\n"
    "func main() {\n"
    "\tvar values []int\n"
    "\tprintln(values[3])\n"
    "}\n";
const std::string kTest =
    "package main\n"
    "\n"
    "import \"testing\"\n"
    "\n"
    "func TestSum(t *testing.T) {\n"
    "\tsum := 2 + 3\n"
    "\tif sum != 5 {\n"
    "\t\tt.Fatal(sum)\n"
    "\t}\n"
    "}\n";

// The processes whose parent is this one and whose program's name starts so.
std::vector<DWORD> childrenOf(DWORD parent, const std::wstring& namePrefix) {
    std::vector<DWORD> children;
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return children;
    PROCESSENTRY32W entry = {};
    entry.dwSize = sizeof(entry);
    for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry)) {
        if (entry.th32ParentProcessID == parent && _wcsnicmp(entry.szExeFile, namePrefix.c_str(), namePrefix.size()) == 0)
            children.push_back(entry.th32ProcessID);
    }
    CloseHandle(snapshot);
    return children;
}

class DebuggerE2eTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!delveBuildsForThisWidth()) GTEST_SKIP() << "delve has no windows/386: only the 64-bit build debugs";
        const std::wstring dlv = builtDelvePath();
        ASSERT_FALSE(dlv.empty()) << "dlv.exe is missing: tools/build-dlv-windows.sh build/go builds it";
        goRoot = useBuiltGoToolchain(env, L"debug-cache");
        ASSERT_FALSE(goRoot.empty()) << "the Windows Go toolchain is missing";
        wchar_t system[MAX_PATH] = {};
        GetSystemDirectoryW(system, MAX_PATH);
        // dlv from PATH, as a user's `go install` puts it; dlv runs go.exe through PATH.
        env.set(L"PATH", dlv.substr(0, dlv.rfind(L'\\')) + L";" + goRoot + L"\\bin;" + system);
        env.set(L"GOBIN", goRoot + L"\\bin");
        work = editor.makeTempDirectory(L"debugger");
        editor.configDirectory = work;
        editor.allocatableMarkersFrom = 16;
        module = work + L"\\counter";
        ASSERT_TRUE(makeDirectories(module));
        ASSERT_TRUE(writeFileBytes(module + L"\\go.mod", "module example.com/counter\n\ngo 1.22\n"));
        ASSERT_TRUE(editor.load());
        editor.setInfo();
        editor.ready();
    }
    void TearDown() override {
        if (editor.loaded()) editor.shutdown();
        EXPECT_EQ(editor.accessViolations(), 0);
    }
    int open(const std::wstring& name, const std::string& text) {
        EXPECT_TRUE(writeFileBytes(module + L"\\" + name, text));
        const int index = editor.addDocument(module + L"\\" + name, text, 0);
        editor.activate(index);
        return index;
    }
    void caretOnLine(int line) {  // from 1
        size_t at = 0;
        for (int i = 1; i < line; ++i) at = editor.current().text.find('\n', at) + 1;
        editor.current().caret = static_cast<intptr_t>(at);
    }
    int caretLine() {
        const std::string text = editor.current().text;
        return static_cast<int>(std::count(text.begin(), text.begin() + editor.current().caret, '\n')) + 1;
    }
    bool stoppedAt(int index, int line) {  // the stop's marker on that line (from 1)
        return editor.document(index).markerLines(18) == std::vector<int>{line - 1};
    }
    bool waitFor(const std::function<bool()>& done, DWORD bound = kBound) { return editor.pumpUntil(done, bound); }

    EnvironmentGuard env;
    StandInEditor editor;
    std::wstring goRoot, work, module;
};

TEST_F(DebuggerE2eTest, ABreakpointInALoopMovedByAnEditIsHitAtItsNewLineAgainAndAgain) {
    const int main = open(L"main.go", kCounter);
    caretOnLine(8);
    editor.runCommand(kToggleBreakpoint);
    // A line added above the loop: the breakpoint goes with "total += i" to line 9.
    editor.edit(kCounter.find("\ttotal := 0"), 0, "\t// counts\n");
    ASSERT_EQ(editor.document(main).markerLines(16), (std::vector<int>{8}));
    editor.runCommand(kDebug);
    ASSERT_TRUE(waitFor([&] { return stoppedAt(main, 9); }, kLaunchBound)) << narrow(editor.outputText());
    EXPECT_EQ(editor.statusFields[0], L"Kelto: stopped at a breakpoint");
    EXPECT_EQ(caretLine(), 9);
    EXPECT_NE(editor.outputText().find(L"dap --client-addr=127.0.0.1:"), std::wstring::npos);
    EXPECT_EQ(readFileBytes(module + L"\\main.go"), editor.document(main).text) << "saved before dlv built it";

    editor.runCommand(kStepOver);
    ASSERT_TRUE(waitFor([&] { return stoppedAt(main, 10); })) << "the next line";
    EXPECT_EQ(editor.statusFields[0], L"Kelto: stopped after a step");
    editor.runCommand(kDebug);  // on to the breakpoint, the loop's second round
    ASSERT_TRUE(waitFor([&] { return stoppedAt(main, 9); }));
    EXPECT_TRUE(waitFor([&] { return editor.outputText().find(L"1\r\n") != std::wstring::npos; })) << "the first round's output";

    // Stop debugging: neither dlv nor the program it started outlives the session.
    std::vector<DWORD> dlvs = childrenOf(GetCurrentProcessId(), L"dlv");
    ASSERT_EQ(dlvs.size(), 1u);
    std::vector<DWORD> programs;
    for (const DWORD dlv : dlvs) {
        const std::vector<DWORD> started = childrenOf(dlv, L"__debug_bin");
        programs.insert(programs.end(), started.begin(), started.end());
    }
    EXPECT_FALSE(programs.empty()) << "the program runs under dlv";
    editor.runCommand(kStopDebugging);
    EXPECT_NE(editor.outputText().find(L"debugging ended: stopped"), std::wstring::npos);
    dlvs.insert(dlvs.end(), programs.begin(), programs.end());
    for (const DWORD pid : dlvs) {
        HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, pid);
        if (process == nullptr) continue;
        EXPECT_EQ(WaitForSingleObject(process, 30000), WAIT_OBJECT_0) << "process " << pid << " outlived the session";
        CloseHandle(process);
    }
    EXPECT_TRUE(editor.document(main).markerLines(18).empty());
    EXPECT_EQ(editor.document(main).markerLines(16), (std::vector<int>{8})) << "the breakpoint stays";
}

TEST_F(DebuggerE2eTest, TheWindowShowsTheLocalsOfEveryKindAndOpensAStruct) {
    const int main = open(L"main.go", kKinds);
    caretOnLine(9);
    editor.runCommand(kToggleBreakpoint);
    editor.runCommand(kDebug);
    ASSERT_TRUE(waitFor([&] { return stoppedAt(main, 9); }, kLaunchBound)) << narrow(editor.outputText());
    HWND window = nullptr;
    for (const LoggedMessage& docked : editor.messages(NPPM_DMMREGASDCKDLG))
        if (docked.dock.name == L"Go debug") window = docked.dock.client;
    ASSERT_NE(window, nullptr);
    const HWND tree = GetDlgItem(window, 103);
    ASSERT_TRUE(waitFor([&] { return treeViewTexts(tree).size() >= 4; }));
    const std::vector<std::wstring> texts = treeViewTexts(tree);
    const auto shows = [&](const std::wstring& start) {
        for (const std::wstring& text : texts)
            if (text.rfind(start, 0) == 0) return true;
        return false;
    };
    EXPECT_TRUE(shows(L"name = \"gopher\"")) << narrow(texts.front());
    EXPECT_TRUE(shows(L"p = main.point {X: 1, Y: 2}"));
    EXPECT_TRUE(shows(L"values = []int len: 2, cap: 2, [3,4]"));
    // The struct opened: its fields, asked of dlv then.
    for (const HTREEITEM scope : treeViewRoots(tree)) {
        for (const HTREEITEM item : treeViewChildren(tree, scope)) {
            if (treeViewText(tree, item).rfind(L"p = ", 0) == 0) SendMessageW(tree, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(item));
        }
    }
    EXPECT_TRUE(waitFor([&] {
        for (const std::wstring& text : treeViewTexts(tree))
            if (text == L"Y = 2 (int)") return true;
        return false;
    })) << "the struct's fields";
    editor.runCommand(kStopDebugging);
}

TEST_F(DebuggerE2eTest, APanicStopsWithItsMessage) {
    open(L"main.go", kPanics);
    editor.runCommand(kDebug);
    ASSERT_TRUE(waitFor([&] { return editor.statusFields[0].rfind(L"Kelto: panic: ", 0) == 0; }, kLaunchBound))
        << narrow(editor.statusFields[0]) << "\n" << narrow(editor.outputText());
    EXPECT_NE(editor.statusFields[0].find(L"index out of range"), std::wstring::npos) << narrow(editor.statusFields[0]);
    editor.runCommand(kStopDebugging);
}

TEST_F(DebuggerE2eTest, TheTestAtTheCaretIsDebugged) {
    open(L"main.go", "package main\n\nfunc main() {}\n");
    const int test = open(L"sum_test.go", kTest);
    caretOnLine(7);
    editor.runCommand(kToggleBreakpoint);
    caretOnLine(6);  // inside TestSum
    editor.runCommand(kDebug);
    ASSERT_TRUE(waitFor([&] { return stoppedAt(test, 7); }, kLaunchBound)) << narrow(editor.outputText());
    EXPECT_NE(editor.outputText().find(L"(test ^TestSum$)"), std::wstring::npos);
    editor.runCommand(kDebug);
    EXPECT_TRUE(waitFor([&] { return editor.outputText().find(L"debugging ended: the program ended") != std::wstring::npos; }))
        << narrow(editor.outputText());
}

}  // namespace
