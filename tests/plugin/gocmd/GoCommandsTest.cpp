// The four go commands through the real Kelto.dll, with the fake go.exe of tests/fixtures.
#include "EnvironmentGuard.h"
#include "FakeToolLog.h"
#include "MessageBoxWatcher.h"
#include "StandInEditor.h"
#include "TestFiles.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <shlwapi.h>

namespace {

class GoCommandsTest : public ::testing::Test {
protected:
    void SetUp() override {
        goBin = fixturesDirectory() + L"\\gobin";
        goExe = goBin + L"\\go.exe";
        env.set(L"GOBIN", goBin);
        env.unset(L"GOPATH");
        clearFakeToolScript(env);
        root = editor.makeTempDirectory(L"gocmd");
        logPath = root + L"\\fake.log";
        env.set(L"KELTO_FAKE_LOG", logPath);
        gopath = root + L"\\go";
        packageDir = gopath + L"\\src\\example\\hello";
        ASSERT_TRUE(makeDirectories(packageDir));
        mainGo = packageDir + L"\\main.go";
        ASSERT_TRUE(writeFileBytes(mainGo, "package main\n"));
        ASSERT_TRUE(editor.load());
        editor.setInfo();
        editor.ready();
    }

    std::vector<FakeToolRecord> runs() const { return readFakeToolLog(logPath); }

    EnvironmentGuard env;
    StandInEditor editor;
    std::wstring goBin, goExe, root, logPath, gopath, packageDir, mainGo;
};

constexpr int kFmt = 0, kTest = 1, kInstall = 2, kRun = 3;

TEST_F(GoCommandsTest, NotAGoFileDoesNothingAtAll) {
    editor.addDocument(packageDir + L"\\main.GO", "package main\n");
    for (int command : {kFmt, kTest, kInstall, kRun}) editor.runCommand(command);
    editor.addUntitledDocument(L"new 1", "package main\n");
    for (int command : {kFmt, kTest, kInstall, kRun}) editor.runCommand(command);
    EXPECT_TRUE(editor.log.empty());
    EXPECT_TRUE(runs().empty());
}

TEST_F(GoCommandsTest, TestShowsCommandLineThenStdoutThenStderr) {
    editor.addDocument(mainGo, "package main\n");
    env.set(L"KELTO_FAKE_STDOUT", L"ok  \texample/hello\\n--- more\\n");
    env.set(L"KELTO_FAKE_STDERR", L"warning\\n");
    editor.runCommand(kTest);

    ASSERT_FALSE(editor.log.empty());
    EXPECT_EQ(editor.log.front().message, NPPM_SAVEFILE) << "every document is saved first";
    const std::wstring commandLine = goExe + L" test example\\hello";
    EXPECT_EQ(editor.outputText(),
              commandLine + L"\r\n" + L"ok  \texample/hello\r\n--- more\r\n\r\n" + L"warning\r\n\r\n");
    EXPECT_TRUE(editor.outputShown());
    const auto switches = editor.messages(NPPM_SWITCHTOFILE);
    ASSERT_EQ(switches.size(), 1u);
    EXPECT_EQ(switches[0].text, mainGo);

    const auto log = runs();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].commandLine, commandLine);
    EXPECT_EQ(log[0].currentDirectory, packageDir);
    EXPECT_EQ(log[0].gopath, gopath) << "GOPATH was unset, so the file's tree is used";
}

TEST_F(GoCommandsTest, EveryGoCommandRunsItsOwnCommandLine) {
    env.set(L"GOPATH", L"D:\\elsewhere");  // set already: left as it is, the child gets the file's tree first
    editor.addDocument(mainGo, "package main\n");
    for (int command : {kTest, kInstall, kRun, kFmt}) editor.runCommand(command);
    const auto log = runs();
    ASSERT_EQ(log.size(), 4u);
    EXPECT_EQ(log[0].commandLine, goExe + L" test example\\hello");
    EXPECT_EQ(log[1].commandLine, goExe + L" install example\\hello");
    EXPECT_EQ(log[2].commandLine, goExe + L" run " + mainGo);
    EXPECT_EQ(log[3].commandLine, goExe + L" fmt example\\hello");
    for (const auto& run : log) {
        EXPECT_EQ(run.currentDirectory, packageDir);
        EXPECT_EQ(run.gopath, gopath + L";D:\\elsewhere");
    }
    // One window, registered once, shown for every command.
    EXPECT_EQ(editor.count(NPPM_DMMREGASDCKDLG), 1);
    EXPECT_EQ(editor.messages(NPPM_DMMREGASDCKDLG).at(0).dock.dlgID, 6) << "the menu entry that shows it";
    EXPECT_EQ(editor.count(NPPM_DMMSHOW), 4);
    const auto modeless = editor.messages(NPPM_MODELESSDIALOG);
    ASSERT_EQ(modeless.size(), 1u);
    EXPECT_EQ(modeless[0].wParam, MODELESSDIALOGADD);
}

TEST_F(GoCommandsTest, CommandThatPrintsNothingHidesTheWindow) {
    editor.addDocument(mainGo, "package main\n");
    editor.runCommand(kInstall);
    EXPECT_FALSE(editor.outputShown());
    EXPECT_EQ(editor.outputText(), goExe + L" install example\\hello\r\n");
    EXPECT_EQ(editor.count(NPPM_SWITCHTOFILE), 1);
}

TEST_F(GoCommandsTest, NoSrcInThePathReportsAndLeavesAnEmptyLine) {
    const std::wstring loose = root + L"\\loose";
    CreateDirectoryW(loose.c_str(), nullptr);
    writeFileBytes(loose + L"\\main.go", "package main\n");
    editor.addDocument(loose + L"\\main.go", "package main\n");
    env.set(L"KELTO_FAKE_STDOUT", L"printed\\n");
    editor.runCommand(kRun);  // go run derives nothing: it runs, and leaves text behind
    ASSERT_EQ(runs().size(), 1u);
    EXPECT_EQ(runs()[0].commandLine, goExe + L" run " + loose + L"\\main.go");
    EXPECT_EQ(runs()[0].gopath, L"") << "go run never sets GOPATH";
    editor.clearLog();

    MessageBoxWatcher watcher({L"Error"});
    editor.runCommand(kTest);
    const auto boxes = watcher.boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, L"failed to create commandline.");
    EXPECT_EQ(boxes[0].owner, editor.mainWindow);
    EXPECT_EQ(editor.log.front().message, NPPM_SAVEFILE);
    EXPECT_EQ(editor.outputText(), L"\r\n") << "the earlier text is gone";
    EXPECT_TRUE(editor.outputShown());
    EXPECT_EQ(editor.count(NPPM_SWITCHTOFILE), 0);
    EXPECT_EQ(runs().size(), 1u) << "nothing more ran";
}

// go fmt's follow-up, over one set of documents: the current file, a second file of the package,
// a modified file whose save fails, a file in another folder and a never-saved tab. Only what go
// fmt rewrote is brought up to date, through the view, never by a reload (which would leave the
// editor's record of the file's time as it was), and only after a run that ended with 0; nothing
// is asked at the switch back nor when the user next comes back to the editor; the window is
// hidden once every such document is up to date, and names each one that keeps its text.
TEST_F(GoCommandsTest, FmtBringsExactlyWhatItRewroteUpToDate) {
    struct Case {
        const char* label;
        const wchar_t* rewrite;  // files the fake go fmt rewrites: m main.go, u util.go, l locked.go
        const wchar_t* remove;   // files it then deletes, the same letters
        const wchar_t* stdoutText;
        const wchar_t* exitCode;
        bool neverRuns;          // go.exe cannot be started
        int namesLimit;          // the editor names only this many documents (-1: all)
        std::vector<int> updated;  // indexes of the documents brought up to date
        bool hiddenAtEnd;
        bool editorAsks;         // main.go changed on disk and was left so: the editor asks
        std::vector<std::wstring> named;  // what the window says after the command's own output
        LRESULT utilEncoding = 4;  // NPPM_GETBUFFERENCODING of util.go
    };
    const std::wstring util = packageDir + L"\\util.go", locked = packageDir + L"\\locked.go";
    const std::vector<Case> cases = {
        {"fmt rewrote main.go and util.go", L"mu", L"", nullptr, L"0", false, -1, {0, 1}, true, false, {}},
        {"fmt printed the files it rewrote", L"m", L"", L"main.go\\n", L"0", false, -1, {0}, true, false, {}},
        {"fmt rewrote nothing", L"", L"", nullptr, L"0", false, -1, {}, true, false, {}},
        {"fmt failed", L"m", L"", L"main.go:1:1: expected 'package'\\n", L"2", false, -1, {}, false, true, {}},
        {"fmt never ran: its command line stays in a hidden window", L"", L"", nullptr, L"0", true, -1, {}, true, false, {}},
        {"the editor does not name every document", L"m", L"", L"main.go\\n", L"0", false, 1, {}, false, true, {}},
        {"fmt rewrote the file whose save failed: its edits stay", L"ml", L"", nullptr, L"0", false, -1, {0}, false, false,
         {locked + L": the document has changes that could not be saved; it keeps its text"}},
        {"a rewritten file is gone: its document keeps its text", L"mu", L"u", nullptr, L"0", false, -1, {0}, false, false,
         {util + L": the file could not be read; the document keeps its text"}},
        {"a rewritten document the editor holds as UTF-16 keeps its text", L"mu", L"", nullptr, L"0", false, -1, {0}, false,
         false, {util + L": the document could not be brought up to date; it keeps its text"}, 3},
        {"a rewritten document the editor holds as ANSI, ASCII only", L"mu", L"", nullptr, L"0", false, -1, {0, 1}, true,
         false, {}, 0},
    };
    editor.unload();  // each case loads the plugin afresh, so its toolchain is discovered again
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        StandInEditor editor;
        if (c.neverRuns) env.set(L"GOBIN", root + L"\\nothing-here");
        else env.set(L"GOBIN", goBin);
        ASSERT_TRUE(editor.load());
        editor.setInfo();
        editor.ready();
        const std::wstring other = root + L"\\other\\notes.txt";
        CreateDirectoryW((root + L"\\other").c_str(), nullptr);
        for (const std::wstring& file : {mainGo, util, locked, other}) writeFileBytes(file, "package main\n");
        const int mainIndex = editor.addDocument(mainGo, "package main\n");
        editor.addDocument(util, "package main\n");
        editor.current().encoding = c.utilEncoding;
        const int lockedIndex = editor.addDocument(locked, "package main // unsaved edit\n");
        editor.document(lockedIndex).modified = true;
        editor.document(lockedIndex).saveFails = true;
        const int otherIndex = editor.addDocument(other, "notes, edited\n");
        editor.document(otherIndex).modified = true;
        editor.addUntitledDocument(L"new 1", "unsaved work");
        editor.setCurrent(mainIndex);
        editor.bufferIdsLimit = c.namesLimit;

        const auto files = [&](const wchar_t* letters) {
            std::wstring list;
            for (const wchar_t* f = letters; *f != 0; ++f) list += (*f == L'm' ? mainGo : *f == L'u' ? util : locked) + L";";
            return list;
        };
        env.set(L"KELTO_FAKE_REWRITE", files(c.rewrite));
        env.set(L"KELTO_FAKE_DELETE", files(c.remove));
        if (c.stdoutText != nullptr) env.set(L"KELTO_FAKE_STDOUT", c.stdoutText);
        else env.unset(L"KELTO_FAKE_STDOUT");
        env.set(L"KELTO_FAKE_EXIT", c.exitCode);
        editor.runCommand(kFmt);

        EXPECT_EQ(editor.count(NPPM_RELOADFILE), 0);
        EXPECT_EQ(editor.currentIndex(), mainIndex) << "it ends on the document that was current";
        for (int i : {0, 1}) {
            const bool updated = std::find(c.updated.begin(), c.updated.end(), i) != c.updated.end();
            const StandInDocument& document = editor.document(i);
            EXPECT_EQ(document.text, updated ? "package main\n// formatted\n" : "package main\n") << i;
            EXPECT_FALSE(document.modified) << i;
            if (updated) {
                EXPECT_EQ(document.undoSteps(), 1u) << "one undo step " << i;
                EXPECT_EQ(document.recordedWriteTime, fileWriteTime(document.path)) << "saved " << i;
            }
        }
        // The user comes back to the editor later: it looks at its files again.
        editor.activateApp();
        StandInEditor::pumpMessages();
        EXPECT_EQ(editor.reloadQuestions.empty(), !c.editorAsks) << "the editor found its files current";
        EXPECT_EQ(editor.outputShown(), !c.hiddenAtEnd);
        std::wstring named;
        for (const std::wstring& line : c.named) named += line + L"\r\n";
        const std::wstring shown = editor.outputText();
        EXPECT_EQ(shown.substr(shown.size() - std::min(shown.size(), named.size())), named);
        EXPECT_EQ(editor.document(lockedIndex).text, "package main // unsaved edit\n");
        EXPECT_TRUE(editor.document(lockedIndex).modified) << "a failed save keeps its edits and its mark";
        if (c.namesLimit < 0) {
            EXPECT_FALSE(editor.document(otherIndex).modified) << "saved by its path";
            EXPECT_EQ(readFileBytes(other), "notes, edited\n");
        }
        EXPECT_EQ(editor.document(4).text, "unsaved work");
        EXPECT_TRUE(editor.document(4).modified) << "a never-saved tab is left alone";
        EXPECT_EQ(editor.unboundedNameCopies, 0);
        EXPECT_EQ(editor.misdirectedEdits, 0);
    }
    env.unset(L"KELTO_FAKE_DELETE");
}

// A document go fmt rewrote keeps what the user had: the change is one undo step with the history
// before it kept, the caret and the first visible line stay on the same text, a document with
// CR LF line ends gets LF ones and the mode to match, a byte-order mark stays in the file and out
// of the view. Alike for the current document, one in a background tab and one in the second view.
TEST_F(GoCommandsTest, FmtKeepsUndoCaretViewAndLineEnds) {
    struct Case {
        const char* label;
        bool crlf;
        bool mark;       // UTF-8 with a byte-order mark
        int view;        // of the rewritten document
        bool current;    // it is the current document (else main.go is)
        bool direct;     // the views give their direct function (else every edit is sent)
    } const cases[] = {
        {"current, LF", false, false, 0, true, true},
        {"current, CR LF", true, false, 0, true, true},
        {"current, UTF-8 with a mark", false, true, 0, true, true},
        {"a background tab, CR LF", true, false, 0, false, true},
        {"the second view, with a mark", false, true, 1, false, true},
        {"the second view, no direct function", false, false, 1, false, false},
    };
    // go fmt changes a line before the caret and the view, and one after them.
    const std::string formatted = "package main\n\nfunc a() {}\n\nfunc main() {\n\tprintln(1)\n}\n\nfunc b() {}\n";
    const std::wstring formattedFile = root + L"\\formatted.go";
    const std::wstring file = packageDir + L"\\work.go";
    const std::string bom = "\xEF\xBB\xBF";
    env.set(L"KELTO_FAKE_REWRITE", file);
    env.set(L"KELTO_FAKE_REWRITE_WITH", formattedFile);
    editor.unload();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        StandInEditor editor;
        editor.givesDirectFunction = c.direct;
        ASSERT_TRUE(editor.start());
        const auto lines = [&](const std::string& text) {
            std::string result;
            for (char ch : text) result += ch == '\n' && c.crlf ? std::string("\r\n") : std::string(1, ch);
            return result;
        };
        const std::string saved = lines("package main\n\nfunc  a()  {}\n\nfunc main() {\n\tprintln(1)\n}\n\nfunc  b() {}\n");
        ASSERT_TRUE(writeFileBytes(formattedFile, (c.mark ? bom : "") + formatted));
        ASSERT_TRUE(writeFileBytes(file, (c.mark ? bom : "") + lines("package main\n")));
        writeFileBytes(mainGo, "package main\n");
        const int mainIndex = editor.addDocument(mainGo, "package main\n");
        const int index = editor.addDocument(file, lines("package main\n"), -1, c.view);
        editor.document(index).encoding = c.mark ? 1 : 4;
        // The user's edit, saved before the run: the history holds it.
        editor.setCurrent(index);
        editor.edit(editor.current().text.size(), 0, saved.substr(editor.current().text.size()));
        editor.current().caret = static_cast<intptr_t>(saved.find("\tprintln"));
        editor.current().firstVisibleLine = 4;
        const size_t historyBefore = editor.current().undoSteps();
        ASSERT_GT(historyBefore, 0u);
        if (!c.current) editor.setCurrent(mainIndex);
        editor.runCommand(kFmt);

        const StandInDocument& document = editor.document(index);
        EXPECT_EQ(document.text, formatted);
        EXPECT_EQ(readFileBytes(file), (c.mark ? bom : "") + formatted);
        EXPECT_FALSE(document.modified);
        EXPECT_EQ(document.eolMode(), SC_EOL_LF);
        EXPECT_EQ(document.caret, static_cast<intptr_t>(formatted.find("\tprintln"))) << "the caret on the same text";
        EXPECT_EQ(document.firstVisibleLine, 4) << "the view on the same text";
        EXPECT_EQ(document.recordedWriteTime, fileWriteTime(file));
        EXPECT_EQ(editor.count(NPPM_RELOADFILE), 0);
        EXPECT_EQ(editor.misdirectedEdits, 0) << "edited through the view that shows it";
        const std::vector<LoggedMessage> replaced = editor.messages(SCI_REPLACETARGETMINIMAL);
        ASSERT_FALSE(replaced.empty());
        for (const LoggedMessage& message : replaced) {
            EXPECT_EQ(message.direct, c.direct) << "through the direct function exactly when the view gives one";
        }
        EXPECT_EQ(editor.currentIndex(), c.current ? index : mainIndex);
        editor.activateApp();
        StandInEditor::pumpMessages();
        EXPECT_TRUE(editor.reloadQuestions.empty());
        EXPECT_FALSE(editor.outputShown());
        // One Ctrl+Z takes go fmt's change back; the user's edit is still in the history.
        ASSERT_EQ(document.undoSteps(), historyBefore + 1);
        editor.setCurrent(index);
        SendMessageW(c.view == 0 ? editor.mainView : editor.secondView, SCI_UNDO, 0, 0);
        EXPECT_EQ(editor.document(index).text, saved);
    }
    env.unset(L"KELTO_FAKE_REWRITE_WITH");
}

// Saving before a command asks nothing: each open file on disk is saved by its path, never with
// the editor's "Save All", which asks about several modified documents and opens a Save As dialog
// for every never-saved tab.
TEST_F(GoCommandsTest, SavingBeforeACommandSavesFilesByPathAndAsksNothing) {
    const std::wstring util = packageDir + L"\\util.go";
    writeFileBytes(util, "package main\n");
    const int utilIndex = editor.addDocument(util, "package main\n\nfunc util() {}\n", -1, 1);
    editor.document(utilIndex).modified = true;
    editor.addUntitledDocument(L"new 1", "scratch");
    const int mainIndex = editor.addDocument(mainGo, "package main\n\nfunc main() {}\n");
    editor.document(mainIndex).modified = true;
    editor.runCommand(kTest);

    EXPECT_EQ(editor.count(NPPM_SAVEALLFILES), 0);
    const auto saves = editor.messages(NPPM_SAVEFILE);
    ASSERT_EQ(saves.size(), 2u) << "the never-saved tab is not asked to save";
    EXPECT_EQ(saves[0].text, mainGo) << "the main view's documents first";
    EXPECT_EQ(saves[1].text, util) << "then the second view's";
    EXPECT_EQ(readFileBytes(mainGo), "package main\n\nfunc main() {}\n");
    EXPECT_EQ(readFileBytes(util), "package main\n\nfunc util() {}\n");
    EXPECT_TRUE(editor.document(1).modified);
    EXPECT_LT(editor.lastIndex(NPPM_SAVEFILE), editor.lastIndex(NPPM_DMMSHOW)) << "saved before the run";
    ASSERT_EQ(runs().size(), 1u);
}

TEST_F(GoCommandsTest, GoThatLeavesAProcessRunningDoesNotHoldTheEditor) {
    editor.addDocument(mainGo, "package main\n");
    env.set(L"KELTO_FAKE_STDOUT", L"started a server\\n");
    env.set(L"KELTO_FAKE_GRANDCHILD_MS", L"8000");
    const DWORD started = GetTickCount();
    editor.runCommand(kRun);
    const DWORD took = GetTickCount() - started;
    EXPECT_LT(took, 5000u) << "the command returned while its grandchild still holds the pipes";
    EXPECT_NE(editor.outputText().find(L"started a server\r\n"), std::wstring::npos);
}

}  // namespace
