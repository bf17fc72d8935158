// Hostile use by the editor and its environment, through the real Kelto.dll: document paths of
// 259, 260 and more units, paths with non-ASCII characters and blanks, notifications with every
// character value and from either view, commands in every state of the plugin's life, and
// environment variables of 32767 units. After each the editor keeps working.
#include "HardeningFixture.h"
#include "MessageBoxWatcher.h"
#include "TestFiles.h"
#include "TextConversion.h"

#include <algorithm>
#include <climits>

namespace {

// The one command line of each tool in the log, by the program it starts with.
std::vector<std::wstring> commandLinesOf(const std::vector<FakeToolRecord>& runs, const std::wstring& program) {
    std::vector<std::wstring> lines;
    for (const FakeToolRecord& run : runs) {
        if (run.commandLine.rfind(program, 0) == 0) lines.push_back(run.commandLine);
    }
    return lines;
}

std::wstring gocodeLine(const std::wstring& gocode, const std::wstring& file, size_t offset) {
    return gocode + L" -f=\"csv\" -in=\"" + file + L"\" autocomplete " + std::to_wstring(offset);
}

class HostileEditorTest : public HardeningTest {
protected:
    // A file path of exactly `units` units below the GOPATH tree's package example\...
    std::wstring pathOfUnits(size_t units) {
        std::wstring directory = gopath + L"\\src\\example";
        const std::wstring file = L"\\main.go";
        while (directory.size() + file.size() < units) {
            const size_t room = units - directory.size() - file.size();
            // Components of at most 200 units (a file system's name limit is 255 bytes); none of one unit.
            const size_t piece = room <= 201 ? room - 1 : std::min<size_t>(200, room - 3);
            directory += L"\\" + std::wstring(piece, static_cast<wchar_t>(L'a' + directory.size() % 26));
            CreateDirectoryW(directory.c_str(), nullptr);
        }
        const std::wstring path = directory + file;
        EXPECT_EQ(path.size(), units);
        EXPECT_TRUE(writeFileBytes(path, kCallDocument));
        return path;
    }
};

// Paths of any length: the plugin tells the editor the size of its buffer for the current path
// (a long-path buffer) and asks for other documents' names by buffer id, length first, so a path of
// 259, 260, 300 or 400 units is used whole, and the editor never copies a name into a buffer whose
// size it was not given. A path the editor refuses (it does not fit) is no path: nothing runs, no
// message, and the next document works.
TEST_F(HostileEditorTest, DocumentPathsOf259UnitsAndMore) {
    struct Case {
        size_t units;
        bool refuse;
    } const cases[] = {{259, false}, {260, false}, {300, false}, {400, false}, {300, true}};
    MessageBoxWatcher watcher({L"Error"});
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.units) + (c.refuse ? " units, refused" : " units"));
        const std::wstring path = pathOfUnits(c.units);
        editor.refusePathsFrom = c.refuse ? c.units : 0;
        editor.addDocument(path, kCallDocument);
        answerWith(kPrintlnAnswer);
        forget();
        editor.runCommand(kTest);
        editor.runCommand(kRun);
        editor.runCommand(kComplete);
        const std::vector<FakeToolRecord> log = runs();

        const std::vector<std::wstring> goLines = commandLinesOf(log, goExe + L" ");
        const std::wstring directory = path.substr(0, path.rfind(L'\\'));
        const std::wstring package = directory.substr((gopath + L"\\src\\").size());
        if (c.refuse) {
            EXPECT_TRUE(log.empty()) << "nothing runs for a path that could not be had whole";
            EXPECT_EQ(editor.count(SCI_AUTOCSHOW), 0);
        } else if (directory.size() > MAX_PATH - 2) {
            // No process can start in a folder that long: the go commands do not run (rather than
            // in some other folder); gocode, which runs in C:\, gets the whole path.
            EXPECT_TRUE(goLines.empty());
            EXPECT_EQ(commandLinesOf(log, gocodeExe),
                      std::vector<std::wstring>{gocodeLine(gocodeExe, path, kCallDocument.size())});
            EXPECT_EQ(editor.count(SCI_AUTOCSHOW), 1);
        } else {
            EXPECT_EQ(goLines, (std::vector<std::wstring>{goExe + L" test " + package, goExe + L" run " + path}));
            ASSERT_GE(log.size(), 1u);
            EXPECT_EQ(log[0].currentDirectory, directory);
            EXPECT_EQ(commandLinesOf(log, gocodeExe),
                      std::vector<std::wstring>{gocodeLine(gocodeExe, path, kCallDocument.size())});
            EXPECT_EQ(editor.count(SCI_AUTOCSHOW), 1);
        }
        EXPECT_TRUE(watcher.boxes().empty());
        editor.refusePathsFrom = 0;
        expectGoTestWorks();
        expectCompletionWorks();
    }
    EXPECT_EQ(editor.unboundedNameCopies, 0);
}

// A document of 400 units open in the second view is named whole and brought up to date, through
// the second view and saved by its whole path, when go fmt rewrote its file; the current document,
// unchanged on disk, is not touched.
TEST_F(HostileEditorTest, LongPathInTheSecondViewIsBroughtUpToDateAfterFmt) {
    const std::wstring longPath = pathOfUnits(400);
    const int longIndex = editor.addDocument(longPath, kCallDocument, -1, 1);
    const int mainIndex = editor.addDocument(mainGo, kCallDocument);
    env.set(L"KELTO_FAKE_REWRITE", longPath);
    forget();
    editor.runCommand(kFmt);
    EXPECT_EQ(editor.count(NPPM_RELOADFILE), 0);
    const auto replaced = editor.messages(SCI_REPLACETARGETMINIMAL);
    ASSERT_EQ(replaced.size(), 1u);
    EXPECT_EQ(replaced[0].target, editor.secondView);
    EXPECT_EQ(editor.messages(NPPM_SAVEFILE).back().text, longPath);
    EXPECT_EQ(editor.document(longIndex).text, kCallDocument + "// formatted\n");
    EXPECT_EQ(editor.document(longIndex).recordedWriteTime, fileWriteTime(longPath));
    EXPECT_EQ(editor.document(mainIndex).text, kCallDocument);
    EXPECT_EQ(editor.currentIndex(), mainIndex);
    EXPECT_EQ(editor.unboundedNameCopies, 0);
    EXPECT_EQ(editor.misdirectedEdits, 0);
    EXPECT_TRUE(editor.reloadQuestions.empty());
}

// Non-ASCII characters (also beyond the BMP) and blanks in every part of the path: the go command
// line quotes what holds a blank, the fake tools see exactly the path, GOPATH is the tree as it is.
TEST_F(HostileEditorTest, DocumentPathWithNonAsciiCharactersAndBlanks) {
    const std::wstring tree = work + L"\\g\u00f6 p\u00e4th";
    const std::wstring package = L"ex\u00e4mple pkg\\\u65e5\u672c \u8a9e \U0001F600";
    const std::wstring directory = tree + L"\\src\\" + package;
    ASSERT_TRUE(makeDirectories(directory));
    const std::wstring file = directory + L"\\m\u00e1in \u00e9.go";
    ASSERT_TRUE(writeFileBytes(file, kCallDocument));
    // gocode itself in a folder with a blank and non-ASCII characters: its path is quoted.
    const std::wstring gocodeDirectory = work + L"\\t\u00f6ols \u00fc";
    CreateDirectoryW(gocodeDirectory.c_str(), nullptr);
    const std::wstring gocode = gocodeDirectory + L"\\gocode.exe";
    ASSERT_TRUE(CopyFileW(gocodeExe.c_str(), gocode.c_str(), FALSE));
    env.set(L"PATH", gocodeDirectory);
    editor.ready();  // the engine finds gocode there

    editor.addDocument(file, kCallDocument);
    forget();
    for (int command : {kTest, kInstall, kRun}) editor.runCommand(command);
    env.set(L"KELTO_FAKE_REWRITE", file);  // go fmt rewrites the file: the document is brought up to date
    editor.runCommand(kFmt);
    env.unset(L"KELTO_FAKE_REWRITE");
    answerWith("func,,Pr\u00efntln,,func(\u00e4 \u65e5),,fmt\n");
    editor.runCommand(kComplete);
    const std::vector<FakeToolRecord> log = runs();
    ASSERT_EQ(log.size(), 5u);
    const std::wstring quotedPackage = L"\"" + package + L"\"";
    EXPECT_EQ(log[0].commandLine, goExe + L" test " + quotedPackage);
    EXPECT_EQ(log[1].commandLine, goExe + L" install " + quotedPackage);
    EXPECT_EQ(log[2].commandLine, goExe + L" run \"" + file + L"\"");
    EXPECT_EQ(log[3].commandLine, goExe + L" fmt " + quotedPackage);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(log[i].currentDirectory, directory) << i;
        EXPECT_EQ(log[i].gopath, tree) << i;
    }
    EXPECT_EQ(log[4].commandLine, gocodeLine(L"\"" + gocode + L"\"", file, kCallDocument.size()));
    const auto lists = editor.messages(SCI_AUTOCSHOW);
    ASSERT_EQ(lists.size(), 1u);
    EXPECT_EQ(lists[0].bytes, "Pr\xc3\xaf" "ntln");
    EXPECT_EQ(editor.count(NPPM_RELOADFILE), 0);
    EXPECT_EQ(editor.current().text, kCallDocument + "// formatted\n");
    EXPECT_EQ(editor.messages(NPPM_SAVEFILE).back().text, file) << "saved by its whole path";
    EXPECT_TRUE(editor.reloadQuestions.empty());
    EXPECT_EQ(editor.messages(NPPM_SWITCHTOFILE).back().text, file);
    EXPECT_EQ(editor.outputText(), goExe + L" fmt " + quotedPackage + L"\r\n");
}

// SCN_CHARADDED with every character value, from the main view, the second view and no view: only
// '.', '(' and ')' start work, the same from either view, and all of it in the main view. Every
// other notification code does nothing with any character.
TEST_F(HostileEditorTest, NotificationsWithEveryCharacterFromEitherView) {
    std::vector<int> characters;
    for (int ch = -300; ch <= 300; ++ch) characters.push_back(ch);
    for (int ch : {INT_MIN, INT_MIN + '.', -'.', '.' + 256, '(' + 65536, 0xFF0E, 0xFF08, 0x10FFFF, 0x7FFF002E, INT_MAX})
        characters.push_back(ch);
    editor.addDocument(mainGo, kCallDocument);
    answerWith(kPrintlnAnswer);
    const intptr_t caret = static_cast<intptr_t>(kCallDocument.size());
    const std::string tipText = "(a ...any) (n int, err error)";
    for (HWND from : {editor.mainView, editor.secondView, static_cast<HWND>(nullptr)}) {
        for (int ch : characters) {
            SCOPED_TRACE("character " + std::to_string(ch) + (from == editor.secondView ? " from the second view" : ""));
            forget();
            editor.notify(SCN_CHARADDED, from, ch);
            const std::vector<FakeToolRecord> log = runs();
            // One look at the document's type for the character; at '.' one more for the list's first
            // selection, which the component reports as it shows the list.
            EXPECT_EQ(editor.received[NPPM_GETEXTPART], ch == '.' ? 2 : 1);
            for (const LoggedMessage& m : editor.log) EXPECT_TRUE(!m.toView || m.target == editor.mainView);
            if (ch != '.' && ch != '(' && ch != ')') {
                EXPECT_TRUE(editor.log.empty());
                EXPECT_TRUE(log.empty());
                continue;
            }
            // At '.' the list is shown and the call's tip, which would close it, is not.
            const auto tips = editor.messages(SCI_CALLTIPSHOW);
            ASSERT_EQ(tips.size(), ch == '.' ? 0u : 1u);
            if (ch != '.') {
                EXPECT_EQ(tips[0].bytes, tipText);
                EXPECT_EQ(static_cast<intptr_t>(tips[0].wParam), caret - 1);
            }
            EXPECT_EQ(editor.count(SCI_AUTOCSHOW), ch == '.' ? 1 : 0);
            EXPECT_EQ(log.size(), 1u) << "one gocode run: at '.' for the list alone";
        }
    }
    for (UINT code : {0u, 1u, 1000u, 1002u, 1008u, 1010u, 2000u, 2002u, 2007u, 2008u, 4000u, 0xFFFFFFFFu}) {
        for (int ch : {int{'.'}, int{'('}, int{')'}, 0, -1}) {
            SCOPED_TRACE("code " + std::to_string(code) + ", character " + std::to_string(ch));
            forget();
            editor.notify(code, editor.mainView, ch);
            EXPECT_TRUE(editor.log.empty());
            EXPECT_TRUE(runs().empty());
        }
    }
    expectCompletionWorks();
    expectGoTestWorks();
}

// Between NPPN_SHUTDOWN and unload the go commands and the output window still work (the editor's
// windows are still there); completion does nothing, also when asked by notification. A second
// setInfo gives back the shortcut records and changes nothing else: one window, registered once.
TEST_F(HostileEditorTest, CommandsAfterShutdownAndAfterASecondSetInfo) {
    editor.addDocument(mainGo, kCallDocument);
    editor.runCommand(kShowOutput);
    const HWND window = editor.dockedWindow();
    ASSERT_TRUE(IsWindow(window));
    editor.shutdown();
    forget();
    editor.runCommand(kComplete);
    editor.runCommand(kCalltip);
    editor.charAdded('.');
    EXPECT_TRUE(editor.log.empty());
    EXPECT_TRUE(runs().empty());
    expectGoTestWorks();
    editor.runCommand(kShowOutput);
    EXPECT_TRUE(editor.outputShown());

    editor.setInfo();
    int count = 0;
    FuncItem* items = editor.funcs(&count);
    ASSERT_EQ(count, 27);
    for (int i = 0; i < 6; ++i) ASSERT_NE(items[i].shortcut, nullptr) << i;
    editor.ready();
    expectGoTestWorks();
    expectCompletionWorks();
    editor.setInfo();  // also while an engine exists
    expectCompletionWorks();
    expectGoTestWorks();
    forget();
    editor.runCommand(kShowOutput);
    EXPECT_EQ(editor.count(NPPM_DMMREGASDCKDLG), 0) << "registered once, at the first show";
    EXPECT_EQ(editor.dockedWindow(), window);
    EXPECT_TRUE(editor.outputShown());

    MessageBoxWatcher watcher({L"Error", L"Configuration error"});
    editor.shutdown();
    editor.unload();
    EXPECT_FALSE(IsWindow(window));
    EXPECT_TRUE(watcher.boxes().empty());
}

// The editor may destroy the output window itself while the plugin lives (its docking panel, or
// the main window that owns it, going first). The plugin lets go of it: the next command makes
// and registers a new one, and the unload releases only that one.
TEST_F(HostileEditorTest, OutputWindowDestroyedByTheEditorIsMadeAgain) {
    editor.addDocument(mainGo, kCallDocument);
    editor.runCommand(kShowOutput);
    const HWND first = editor.dockedWindow();
    ASSERT_TRUE(IsWindow(first));
    forget();
    ASSERT_TRUE(DestroyWindow(first));
    const auto removed = editor.messages(NPPM_MODELESSDIALOG);
    ASSERT_EQ(removed.size(), 1u);
    EXPECT_EQ(removed[0].wParam, MODELESSDIALOGREMOVE);
    EXPECT_EQ(reinterpret_cast<HWND>(removed[0].lParam), first);

    expectGoTestWorks();
    const HWND second = editor.dockedWindow();
    EXPECT_NE(second, first);
    EXPECT_TRUE(IsWindow(second));
    forget();
    editor.unload();
    const auto released = editor.messages(NPPM_MODELESSDIALOG);
    ASSERT_EQ(released.size(), 1u);
    EXPECT_EQ(reinterpret_cast<HWND>(released[0].lParam), second);
    EXPECT_FALSE(IsWindow(second));
}

class BeforeSetInfoTest : public HostileEditorTest {
protected:
    BeforeSetInfoTest() { loadInSetUp = false; }
};

// The editor reads the table only after setInfo, so before it there is nothing to run: the
// entries have no handlers. Every export that can be called answers and asks nothing of the
// editor, whatever it is handed, and a normal start afterwards works.
TEST_F(BeforeSetInfoTest, ExportsBeforeSetInfoDoNothingAndTheStartStillWorks) {
    MessageBoxWatcher watcher({L"Error", L"Configuration error"});
    ASSERT_TRUE(editor.load());
    editor.addDocument(mainGo, kCallDocument);
    int count = 0;
    FuncItem* items = editor.funcs(&count);
    ASSERT_EQ(count, 27);
    for (int i = 0; i < count; ++i) {
        EXPECT_EQ(items[i].handler, nullptr) << i;
        EXPECT_EQ(items[i].shortcut, nullptr) << i;
    }
    EXPECT_EQ(editor.name(), L"Kelto");
    EXPECT_EQ(editor.isUnicode(), TRUE);
    EXPECT_EQ(editor.messageProc(WM_USER, 1, 2), TRUE);
    for (UINT code : {NPPN_READY, SCN_CHARADDED, NPPN_SHUTDOWN, NPPN_READY}) {
        for (int ch : {int{'.'}, int{'('}, 0}) editor.notify(code, editor.mainView, ch);
    }
    editor.charAdded('.');
    EXPECT_TRUE(editor.received.empty());
    EXPECT_TRUE(runs().empty());

    editor.setInfo();
    editor.ready();
    forget();
    editor.runCommand(kShowOutput);
    EXPECT_EQ(editor.count(NPPM_DMMREGASDCKDLG), 1);
    EXPECT_EQ(GetWindow(editor.dockedWindow(), GW_OWNER), editor.mainWindow);
    expectGoTestWorks();
    expectCompletionWorks();
    EXPECT_TRUE(watcher.boxes().empty());
}

// Environment variables of 32767 units, the most a variable takes: 32766 units and the NUL fill
// the plugin's 32767-unit buffers exactly. A value of 32767 units does not fit them; Windows
// reports it so, Wine (as measured) reads it cut to 32766 units.
constexpr size_t kLongestFitting = 32766;
constexpr size_t kLongest = 32767;

std::wstring longList(const std::wstring& first, size_t units) {
    std::wstring value = first + L";";
    value.append(units - value.size(), L'x');
    return value;
}

// What a read into a 32767-unit buffer gives: the value, or nothing when it does not fit.
std::wstring readLikeThePlugin(const wchar_t* name) {
    std::vector<wchar_t> buffer(kLongest);
    const DWORD units = GetEnvironmentVariableW(name, buffer.data(), static_cast<DWORD>(buffer.size()));
    return units < buffer.size() ? std::wstring(buffer.data(), units) : std::wstring();
}

class LongVariableTest : public HostileEditorTest {
protected:
    LongVariableTest() { loadInSetUp = false; }
};

// A GOBIN or GOROOT too long to join with go.exe in 260 units turns the go commands off, silently:
// nothing is saved, nothing runs; completion does not depend on them.
TEST_F(LongVariableTest, LongGobinOrGorootTurnsGoCommandsOff) {
    const struct {
        const wchar_t* name;
        size_t units;
    } cases[] = {{L"GOBIN", kLongestFitting}, {L"GOBIN", kLongest}, {L"GOROOT", kLongestFitting}, {L"GOROOT", kLongest}};
    for (const auto& c : cases) {
        SCOPED_TRACE(narrow(c.name) + " of " + std::to_string(c.units) + " units");
        MessageBoxWatcher watcher({L"Error", L"Configuration error"});
        env.unset(L"GOBIN");
        env.set(c.name, L"C:\\" + std::wstring(c.units - 3, L'g'));
        start();
        editor.addDocument(mainGo, kCallDocument);
        forget();
        for (int command : {kFmt, kTest, kInstall, kRun}) editor.runCommand(command);
        EXPECT_TRUE(editor.log.empty());
        EXPECT_TRUE(runs().empty());
        expectCompletionWorks();
        editor.unload();
        EXPECT_TRUE(watcher.boxes().empty());
        env.unset(c.name);
    }
}

// A long GOPATH is set, so it is never replaced: go commands run and completion (gocode on PATH)
// works. A long PATH is searched when it fits (its long entry cannot be joined and is passed
// over); one that does not fit reads as unset, and gocode is found again once PATH is normal.
TEST_F(LongVariableTest, LongGopathAndPath) {
    start();
    for (size_t units : {kLongestFitting, kLongest}) {
        SCOPED_TRACE("GOPATH of " + std::to_string(units) + " units");
        env.set(L"GOPATH", longList(gopath, units));
        const std::wstring before = readLikeThePlugin(L"GOPATH");
        expectGoTestWorks();
        expectCompletionWorks();
        EXPECT_TRUE(readLikeThePlugin(L"GOPATH") == before) << "GOPATH is left as it was";
    }
    env.unset(L"GOPATH");

    const std::wstring gocodeDirectory = fixturesDirectory() + L"\\gocodebin";
    for (size_t units : {kLongestFitting, kLongest}) {
        SCOPED_TRACE("PATH of " + std::to_string(units) + " units");
        env.set(L"PATH", longList(gocodeDirectory, units));
        editor.ready();  // the engine looks for gocode now
        expectGoTestWorks();
        if (!readLikeThePlugin(L"PATH").empty()) {
            expectCompletionWorks();
            continue;
        }
        answerWith(kPrintlnAnswer);
        forget();
        editor.runCommand(kComplete);
        EXPECT_EQ(editor.count(SCI_AUTOCSHOW), 0);
        EXPECT_TRUE(runs().empty());
        env.set(L"PATH", gocodeDirectory);
        expectCompletionWorks();  // looked for again at the next request
    }
}

}  // namespace
