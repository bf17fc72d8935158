// The four go commands through the real Kelto.dll, with the fake go.exe of tests/fixtures.
#include "FakeToolLog.h"
#include "StandInEditor.h"

#include <gtest/gtest.h>
#include <shlwapi.h>

namespace {

class GoCommandsTest : public ::testing::Test {
protected:
    void SetUp() override {
        goBin = StandInEditor::fixturesDirectory() + L"\\gobin";
        goExe = goBin + L"\\go.exe";
        env.set(L"GOBIN", goBin);
        env.unset(L"GOPATH");
        for (const wchar_t* name : {L"KELTO_FAKE_STDOUT", L"KELTO_FAKE_STDERR", L"KELTO_FAKE_EXIT",
                                    L"KELTO_FAKE_SLEEP_MS", L"KELTO_FAKE_STDOUT_FILE", L"KELTO_FAKE_GRANDCHILD_MS"})
            env.unset(name);
        root = editor.makeTempDirectory(L"gocmd");
        logPath = root + L"\\fake.log";
        env.set(L"KELTO_FAKE_LOG", logPath);
        gopath = root + L"\\go";
        packageDir = gopath + L"\\src\\example\\hello";
        makeDirectories(packageDir);
        mainGo = packageDir + L"\\main.go";
        writeFileBytes(mainGo, "package main\n");
        ASSERT_TRUE(editor.load());
        editor.setInfo();
        editor.ready();
    }

    static void makeDirectories(const std::wstring& path) {
        for (size_t i = path.find(L'\\', 3); ; i = path.find(L'\\', i + 1)) {
            CreateDirectoryW(path.substr(0, i).c_str(), nullptr);
            if (i == std::wstring::npos) break;
        }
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
    EXPECT_EQ(editor.log.front().message, NPPM_SAVEALLFILES) << "every document is saved first";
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
    EXPECT_EQ(editor.log.front().message, NPPM_SAVEALLFILES);
    EXPECT_EQ(editor.outputText(), L"\r\n") << "the earlier text is gone";
    EXPECT_TRUE(editor.outputShown());
    EXPECT_EQ(editor.count(NPPM_SWITCHTOFILE), 0);
    EXPECT_EQ(runs().size(), 1u) << "nothing more ran";
}

TEST_F(GoCommandsTest, SuccessfulFmtReloadsDocumentsOnDiskInOrder) {
    const std::wstring second = packageDir + L"\\util.go";
    writeFileBytes(second, "package main\n");
    editor.addDocument(second, "package main\n");
    editor.addUntitledDocument(L"new 1", "unsaved work");
    editor.addDocument(mainGo, "package main\n");
    editor.runCommand(kFmt);

    const auto reloads = editor.messages(NPPM_RELOADFILE);
    ASSERT_EQ(reloads.size(), 2u) << "the never-saved tab is passed over";
    EXPECT_EQ(reloads[0].text, second);
    EXPECT_EQ(reloads[1].text, mainGo);
    EXPECT_EQ(reloads[0].wParam, 0u) << "no alert";
    std::vector<UINT> order;
    for (const LoggedMessage& m : editor.log)
        if (m.message == NPPM_DMMHIDE || m.message == NPPM_RELOADFILE) order.push_back(m.message);
    EXPECT_EQ(order, (std::vector<UINT>{NPPM_DMMHIDE, NPPM_RELOADFILE, NPPM_RELOADFILE, NPPM_DMMHIDE}))
        << "hidden by the driver, the documents reloaded, then hidden again";
    EXPECT_EQ(editor.document(1).text, "unsaved work");
}

TEST_F(GoCommandsTest, FmtWithOutputStillHidesAfterReload) {
    editor.addDocument(mainGo, "package main\n");
    env.set(L"KELTO_FAKE_STDOUT", L"main.go\\n");
    editor.runCommand(kFmt);
    EXPECT_EQ(editor.count(NPPM_RELOADFILE), 1);
    EXPECT_FALSE(editor.outputShown());
}

TEST_F(GoCommandsTest, FailedFmtReloadsNothing) {
    editor.addDocument(mainGo, "package main\n");
    env.set(L"KELTO_FAKE_STDERR", L"main.go:1:1: expected 'package'\\n");
    env.set(L"KELTO_FAKE_EXIT", L"2");
    editor.runCommand(kFmt);
    EXPECT_EQ(editor.count(NPPM_RELOADFILE), 0);
    EXPECT_TRUE(editor.outputShown());
    EXPECT_NE(editor.outputText().find(L"expected 'package'\r\n"), std::wstring::npos);
}

TEST_F(GoCommandsTest, FmtThatNeverRanReloadsNothing) {
    editor.unload();
    env.set(L"GOBIN", root + L"\\nothing-here");  // discovery accepts it; the start then fails
    ASSERT_TRUE(editor.load());
    editor.setInfo();
    editor.addDocument(mainGo, "package main\n");
    editor.runCommand(kFmt);
    EXPECT_EQ(editor.count(NPPM_RELOADFILE), 0);
    EXPECT_FALSE(editor.outputShown()) << "a command that never ran leaves its command line in a hidden window";
    EXPECT_EQ(editor.outputText(), root + L"\\nothing-here\\go.exe fmt example\\hello\r\n");
    EXPECT_EQ(editor.count(NPPM_SWITCHTOFILE), 1);
}

TEST_F(GoCommandsTest, ReloadNeedsEveryOpenFileName) {
    editor.addDocument(packageDir + L"\\a.go", "package main\n");
    editor.addDocument(mainGo, "package main\n");
    editor.openFileNamesLimit = 1;
    env.set(L"KELTO_FAKE_STDOUT", L"main.go\\n");
    editor.runCommand(kFmt);
    EXPECT_EQ(editor.count(NPPM_RELOADFILE), 0);
    EXPECT_TRUE(editor.outputShown()) << "the window stays as the driver left it";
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
