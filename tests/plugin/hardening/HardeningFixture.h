#pragma once
// The stand-in editor with Kelto.dll loaded, the fake go.exe as GOBIN's go.exe and the fake
// gocode.exe on PATH (tests/fixtures/fakeTool.cpp: both read the same KELTO_FAKE_* variables and
// append to one log), a GOPATH tree on disk, and the two checks every hostile-input test ends
// with: a normal go command and a normal completion request still give exactly the right result.

#include "EnvironmentGuard.h"
#include "FakeToolLog.h"
#include "StandInEditor.h"
#include "TestFiles.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

constexpr int kFmt = 0, kTest = 1, kInstall = 2, kRun = 3, kComplete = 4, kCalltip = 5, kShowOutput = 6;

// Every sample ends a Go document; the caret stands right after it.
inline const std::string kCallDocument = "package main\n\nimport \"fmt\"\n\nfunc main() {\n\tfmt.Println(";
inline const std::string kPrintlnAnswer = "func,,Println,,func(a ...any) (n int, err error),,fmt\n";

class HardeningTest : public testing::Test {
protected:
    void SetUp() override {
        goBin = fixturesDirectory() + L"\\gobin";
        goExe = goBin + L"\\go.exe";
        gocodeExe = fixturesDirectory() + L"\\gocodebin\\gocode.exe";
        env.set(L"GOBIN", goBin);
        env.set(L"PATH", fixturesDirectory() + L"\\gocodebin");
        env.unset(L"GOROOT");
        env.unset(L"GOPATH");
        resetFake();
        work = editor.makeTempDirectory(L"hardening");
        logPath = work + L"\\fake.log";
        answerPath = work + L"\\answer.txt";
        env.set(L"KELTO_FAKE_LOG", logPath);
        gopath = work + L"\\go";
        packageDir = gopath + L"\\src\\example\\hello";
        ASSERT_TRUE(makeDirectories(packageDir));
        mainGo = packageDir + L"\\main.go";
        ASSERT_TRUE(writeFileBytes(mainGo, kCallDocument));
        ASSERT_TRUE(writeFileBytes(answerPath, kPrintlnAnswer));
        if (loadInSetUp) start();
    }

    // Load, setInfo and NPPN_READY, as the editor starts a plugin.
    void start() {
        ASSERT_TRUE(editor.load());
        editor.setInfo();
        editor.ready();
    }

    // Every KELTO_FAKE_* variable but the log unset: the fakes print nothing and exit with 0.
    void resetFake() {
        clearFakeToolScript(env);
    }

    // The fake gocode answers with the bytes of this file.
    void answerWith(const std::string& bytes) {
        ASSERT_TRUE(writeFileBytes(answerPath, bytes));
        env.set(L"KELTO_FAKE_STDOUT_FILE", answerPath);
    }

    std::vector<FakeToolRecord> runs() const { return readFakeToolLog(logPath); }
    void forget() {
        editor.clearLog();
        DeleteFileW(logPath.c_str());
    }

    // go test on the package's main.go prints one line on each stream: the window shows the
    // command line, the standard output, the standard error, and the fake go ran once, in the
    // package's directory, with the exact command line.
    void expectGoTestWorks() {
        SCOPED_TRACE("a normal go test afterwards");
        resetFake();
        editor.addDocument(mainGo, kCallDocument);
        env.set(L"KELTO_FAKE_STDOUT", L"ok  \texample/hello\\n");
        env.set(L"KELTO_FAKE_STDERR", L"warning\\n");
        forget();
        editor.runCommand(kTest);
        resetFake();
        const std::wstring commandLine = goExe + L" test example\\hello";
        EXPECT_EQ(editor.outputText(), commandLine + L"\r\nok  \texample/hello\r\n\r\nwarning\r\n\r\n");
        EXPECT_TRUE(editor.outputShown());
        const std::vector<FakeToolRecord> log = runs();
        ASSERT_EQ(log.size(), 1u);
        EXPECT_EQ(log[0].commandLine, commandLine);
        EXPECT_EQ(log[0].currentDirectory, packageDir);
    }

    // "gocode complete" at the end of kCallDocument shows exactly the answer's one name, and the
    // call tip shows its type at the "(".
    void expectCompletionWorks() {
        SCOPED_TRACE("a normal completion request afterwards");
        resetFake();
        answerWith(kPrintlnAnswer);
        editor.addDocument(mainGo, kCallDocument);
        forget();
        editor.runCommand(kComplete);
        editor.runCommand(kCalltip);
        resetFake();
        const auto lists = editor.messages(SCI_AUTOCSHOW);
        ASSERT_EQ(lists.size(), 1u);
        EXPECT_EQ(lists[0].bytes, "Println");
        EXPECT_EQ(lists[0].wParam, 0u);
        const auto tips = editor.messages(SCI_CALLTIPSHOW);
        ASSERT_EQ(tips.size(), 1u);
        EXPECT_EQ(tips[0].bytes, "(a ...any) (n int, err error)");
        EXPECT_EQ(tips[0].wParam, kCallDocument.size() - 1);
        EXPECT_EQ(runs().size(), 2u);
    }

    bool loadInSetUp = true;
    EnvironmentGuard env;
    StandInEditor editor;
    std::wstring goBin, goExe, gocodeExe, work, logPath, answerPath, gopath, packageDir, mainGo;
};
