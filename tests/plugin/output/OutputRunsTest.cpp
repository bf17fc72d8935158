// What a go command printed, through the real Kelto.dll with the fake go.exe: all of it is in the
// output window, and its error lines lead to the source (a double-click, or Enter, on a line such
// as ".\main.go:3:2: undefined: x" opens the file with the caret on that place).
#include "EnvironmentGuard.h"
#include "FakeToolLog.h"
#include "StandInEditor.h"
#include "TestFiles.h"
#include "TextConversion.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

constexpr int kTest = 1;
constexpr int kOutputEditId = 2501;

// The fake go.exe reads \n, \r, \t and \\ as escapes in KELTO_FAKE_STDERR: paths keep their backslashes.
std::wstring escaped(const std::wstring& text) {
    std::wstring out;
    for (const wchar_t unit : text) {
        if (unit == L'\\') out += L'\\';
        out += unit;
    }
    return out;
}

std::wstring withCarriageReturns(const std::wstring& text) {
    std::wstring out;
    for (const wchar_t unit : text) {
        if (unit == L'\n') out += L'\r';
        out += unit;
    }
    return out;
}

// Byte position of a line (from 1) and column (bytes from 1) in a text.
intptr_t positionOf(const std::string& text, int line, int column) {
    size_t start = 0;
    for (int i = 1; i < line; ++i) start = text.find('\n', start) + 1;
    return static_cast<intptr_t>(start) + column - 1;
}

const std::string kMainGo = "package main\n\nfunc main() {\n\tx := 1\n\tprintln(\"h\xc3\xa9llo\", y)\n}\n";
const std::string kMainTestGo = "package main\n\nimport \"testing\"\n\nfunc TestSum(t *testing.T) {\n}\n";
// CR LF line ends: a column past the end stops before the CR.
const std::string kSubGo = "package sub\r\n\r\nvar Short = 1\r\n";

class OutputRunsTest : public ::testing::Test {
protected:
    void SetUp() override {
        const std::wstring goBin = fixturesDirectory() + L"\\gobin";
        goExe = goBin + L"\\go.exe";
        env.set(L"GOBIN", goBin);
        env.unset(L"GOPATH");
        clearFakeToolScript(env);
        env.unset(L"KELTO_FAKE_LOG");
        root = editor.makeTempDirectory(L"output");
        packageDir = root + L"\\go\\src\\example\\hello";
        for (const std::wstring& dir : {root + L"\\go", root + L"\\go\\src", root + L"\\go\\src\\example", packageDir,
                                        packageDir + L"\\sub"})
            CreateDirectoryW(dir.c_str(), nullptr);
        mainGo = packageDir + L"\\main.go";
        mainTestGo = packageDir + L"\\main_test.go";
        subGo = packageDir + L"\\sub\\x.go";
        ASSERT_TRUE(writeFileBytes(mainGo, kMainGo));
        ASSERT_TRUE(writeFileBytes(mainTestGo, kMainTestGo));
        ASSERT_TRUE(writeFileBytes(subGo, kSubGo));
        ASSERT_TRUE(editor.load());
        editor.setInfo();
        editor.ready();
        editor.addDocument(mainGo, kMainGo, 0);
    }

    // go test on main.go, printing these texts on standard error (and the file's bytes on standard output).
    void runTest(const std::wstring& stderrText, const std::wstring& stdoutFile = std::wstring()) {
        env.set(L"KELTO_FAKE_STDERR", escaped(stderrText));
        if (!stdoutFile.empty()) env.set(L"KELTO_FAKE_STDOUT_FILE", stdoutFile);
        editor.setCurrent(0);
        editor.runCommand(kTest);
        ASSERT_TRUE(editor.outputShown());
    }

    HWND edit() const { return GetDlgItem(editor.dockedWindow(), kOutputEditId); }

    // The index in the edit control of the line that starts with this text.
    LRESULT lineStartingWith(const std::wstring& head) const {
        const std::wstring text = editor.outputText();
        size_t at = text.find(L"\n" + head);
        if (at == std::wstring::npos) return -1;
        return SendMessageW(edit(), EM_LINEFROMCHAR, at + 1, 0);
    }

    // A double-click on the line's second character, scrolled into view first as a user would.
    void doubleClick(LRESULT line) {
        const LRESULT first = SendMessageW(edit(), EM_LINEINDEX, static_cast<WPARAM>(line), 0);
        SendMessageW(edit(), EM_SETSEL, 0, 0);
        SendMessageW(edit(), EM_LINESCROLL, 0, line - SendMessageW(edit(), EM_GETFIRSTVISIBLELINE, 0, 0));
        const LRESULT point = SendMessageW(edit(), EM_POSFROMCHAR, static_cast<WPARAM>(first + 1), 0);
        ASSERT_NE(point, -1) << "line " << line << " is in view";
        SetFocus(edit());
        forget();
        SendMessageW(edit(), WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(LOWORD(point) + 1, HIWORD(point) + 2));
    }

    // Enter on the line, as the editor's loop hands a key to its modeless dialogs: IsDialogMessage.
    void pressEnter(LRESULT line) {
        const LRESULT first = SendMessageW(edit(), EM_LINEINDEX, static_cast<WPARAM>(line), 0);
        SendMessageW(edit(), EM_SETSEL, static_cast<WPARAM>(first + 3), first + 3);
        SetFocus(edit());
        forget();
        MSG key = {edit(), WM_KEYDOWN, VK_RETURN, 0x001C0001, GetTickCount(), {}};
        EXPECT_TRUE(IsDialogMessageW(editor.dockedWindow(), &key));
    }

    void forget() {
        editor.clearLog();
        editor.focusedView = nullptr;
        editor.setCurrent(0);
        editor.current().caret = 0;
    }

    // The editor opened the file (an open one switched to, not opened twice) with the caret at the
    // byte position, scrolled to it, and the editing view has the focus.
    void expectCaretAt(const std::wstring& path, intptr_t position) {
        const auto opens = editor.messages(NPPM_DOOPEN);
        ASSERT_EQ(opens.size(), 1u);
        EXPECT_EQ(opens[0].text, path);
        ASSERT_EQ(editor.current().path, path);
        size_t sameFile = 0;
        for (size_t i = 0; i < editor.documentCount(); ++i) sameFile += editor.document(static_cast<int>(i)).path == path;
        EXPECT_EQ(sameFile, 1u);
        EXPECT_EQ(editor.current().caret, position);
        const auto gotos = editor.messages(SCI_GOTOPOS);
        ASSERT_EQ(gotos.size(), 1u);
        EXPECT_EQ(gotos[0].target, editor.mainView);
        EXPECT_EQ(editor.count(SCI_SCROLLCARET), 1);
        const auto shown = editor.messages(SCI_ENSUREVISIBLE);
        ASSERT_EQ(shown.size(), 1u);
        const std::string text = editor.current().text;
        EXPECT_EQ(static_cast<intptr_t>(shown[0].wParam), static_cast<intptr_t>(std::count(text.begin(), text.begin() + position, '\n')));
        EXPECT_EQ(editor.focusedView, editor.mainView);
        EXPECT_EQ(GetFocus(), editor.mainView);
    }

    void expectNothingDone() {
        EXPECT_EQ(editor.count(NPPM_DOOPEN), 0);
        EXPECT_EQ(editor.count(SCI_GOTOPOS), 0);
        EXPECT_EQ(editor.currentIndex(), 0);
        EXPECT_EQ(editor.current().caret, 0);
        EXPECT_EQ(editor.focusedView, nullptr);
    }

    EnvironmentGuard env;
    StandInEditor editor;
    std::wstring goExe, root, packageDir, mainGo, mainTestGo, subGo;
};

// 1 MiB of standard output and an error line after it: all of it in the window, in order, and the
// error line (some 80,000 lines down, past what 16 bits count) still leads to its place.
TEST_F(OutputRunsTest, OneMiBOfStandardOutputThenTheErrorLine) {
    std::string printed;
    for (int line = 0; printed.size() < (1u << 20); ++line) printed += "ok " + std::to_string(line) + "\n";
    const std::wstring stdoutFile = root + L"\\stdout.txt";
    ASSERT_TRUE(writeFileBytes(stdoutFile, printed));
    const std::wstring errors = L"# example/hello\n.\\main.go:5:10: undefined: y\n";
    runTest(errors, stdoutFile);

    const std::wstring text = editor.outputText();
    const std::wstring expected = goExe + L" test example\\hello\r\n" + withCarriageReturns(widen(printed)) + L"\r\n" +
                                  withCarriageReturns(errors) + L"\r\n";
    EXPECT_EQ(text.size(), expected.size());
    EXPECT_TRUE(text == expected) << "the whole output, " << text.size() << " units shown";

    const LRESULT line = lineStartingWith(L".\\main.go:5:10:");
    ASSERT_GT(line, 0x10000);
    doubleClick(line);
    expectCaretAt(mainGo, positionOf(kMainGo, 5, 10));
}

TEST_F(OutputRunsTest, DoubleClickOrEnterOnEachLineForm) {
    struct Case {
        const char* label;
        std::wstring line;     // as go prints it on standard error
        std::wstring file;     // empty: the line leads nowhere
        intptr_t position;
    };
    const std::wstring slashed = [&] {
        std::wstring path = packageDir;
        for (wchar_t& unit : path) unit = unit == L'\\' ? L'/' : unit;
        return path;
    }();
    const Case cases[] = {
        {"relative with dot, the open file", L".\\main.go:4:2: declared and not used: x", mainGo, positionOf(kMainGo, 4, 2)},
        {"column after a two-byte character", L".\\main.go:5:20: undefined: y", mainGo, positionOf(kMainGo, 5, 20)},
        {"bare name, test log", L"    main_test.go:5: got 1, want 2", mainTestGo, positionOf(kMainTestGo, 5, 1)},
        {"below a folder, column past the end", L"sub\\x.go:3:40: Short redeclared", subGo, positionOf(kSubGo, 3, 14)},
        {"absolute", packageDir + L"\\main_test.go:3:8: imported and not used", mainTestGo, positionOf(kMainTestGo, 3, 8)},
        {"panic frame", L"\t" + slashed + L"/sub/x.go:3 +0x1d", subGo, positionOf(kSubGo, 3, 1)},
        {"line past the end of the file", L"main_test.go:99:1: x", mainTestGo, positionOf(kMainTestGo, 7, 1)},
        {"a test verdict", L"--- FAIL: TestSum (0.00s)", L"", 0},
        {"a panic message", L"panic: runtime error: index out of range [5] with length 3", L"", 0},
        {"a file that is not there", L".\\gone.go:1:1: x", L"", 0},
        {"a folder", L"sub.go:1:1: x", L"", 0},
    };
    CreateDirectoryW((packageDir + L"\\sub.go").c_str(), nullptr);
    std::wstring errors;
    for (const Case& c : cases) errors += c.line + L"\n";
    runTest(errors);

    for (const bool enter : {false, true}) {
        // The second pass finds every file open already: it is switched to, not opened twice.
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.label) + (enter ? " (Enter)" : " (double-click)"));
            const LRESULT line = lineStartingWith(c.line);
            ASSERT_GT(line, 0);
            if (enter) pressEnter(line);
            else doubleClick(line);
            if (c.file.empty()) {
                expectNothingDone();
            } else {
                expectCaretAt(c.file, c.position);
            }
        }
    }
}

}  // namespace
