// The DLL with a real go.exe, cross-built for this build's architecture from the distribution's Go sources
// (tools/build-go-windows.sh), on a copy of the sample GOPATH tree in tests/fixtures/gopath.
#include "BuiltGoToolchain.h"
#include "EnvironmentGuard.h"
#include "StandInEditor.h"
#include "TestFiles.h"
#include "TextConversion.h"

#include <gtest/gtest.h>
#include <shlwapi.h>

#include <string>

namespace {

// The numbers runCommand takes to pick the command a test runs.
constexpr int kFmt = 0, kTest = 1, kInstall = 2, kRun = 3;

// The toolchain tree and build cache live under build/go; the editor process's environment is the
// one every go.exe child inherits.
class GoToolchainTest : public ::testing::TestWithParam<const wchar_t*> {
protected:
    // A failed ASSERT leaves SetUp at once and the test body does not run. The environment and the
    // copied tree are complete before editor.load().
    void SetUp() override {
        ASSERT_FALSE(useBuiltGoToolchain(env, L"e2e-cache").empty())
            << "the Windows Go toolchain is missing: `make go` (32-bit) or tools/x64.sh builds it";
        // Held as a std::wstring so that == compares text; on the bare const wchar_t* it would
        // compare addresses.
        const std::wstring mode = GetParam();
        // With GO111MODULE=off go ignores go.mod files and finds packages by their place under
        // GOPATH's src.
        if (mode == L"gopath") env.set(L"GO111MODULE", L"off");

        // Tests work on a copy because go fmt rewrites sources and go install adds a bin folder.
        gopath = editor.makeTempDirectory(L"e2e") + L"\\go";
        ASSERT_TRUE(copyDirectoryTree(fixturesDirectory() + L"\\gopath", gopath));
        example = gopath + L"\\src\\example";
        // In module mode the plugin never sets GOPATH; set here, it is where go install puts programs.
        if (mode == L"modules") env.set(L"GOPATH", gopath);
        ASSERT_TRUE(editor.load());
        editor.setInfo();
        editor.ready();
    }

    // Returns the document's index, counted from 0 in the order of opening.
    int open(const std::wstring& path) { return editor.addDocument(path, readFileBytes(path)); }
    // Declared before editor, so it is destroyed after it: the guard outlives the editor.
    EnvironmentGuard env;
    StandInEditor editor;
    std::wstring gopath, example;
};

// hello is opened first and becomes document 0, messy document 1. The file is read straight after
// runCommand, without pumping, so the command has to be finished when it returns.
TEST_P(GoToolchainTest, FmtRewritesTheFileAndBringsWhatItChangedUpToDate) {
    const std::wstring messy = example + L"\\messy\\messy.go";
    const std::wstring hello = example + L"\\hello\\main.go";
    const std::string before = readFileBytes(messy);
    open(hello);
    open(messy);
    editor.runCommand(kFmt);

    const std::string after = readFileBytes(messy);
    EXPECT_NE(after, before);
    EXPECT_NE(after.find("func Shout(s string) string {\n\treturn fmt.Sprintf(\"%s!\", strings.ToUpper(s))\n}"),
              std::string::npos) << after;
    // No reload and a single undo group: the new text arrives as an edit that the user can undo.
    EXPECT_EQ(editor.count(NPPM_RELOADFILE), 0);
    EXPECT_EQ(editor.count(SCI_BEGINUNDOACTION), 1) << "main.go was already formatted: it is left alone";
    EXPECT_EQ(editor.document(1).text, after) << "the editor holds what is on disk now";
    EXPECT_EQ(editor.document(1).undoSteps(), 1u) << "one undo step";
    EXPECT_TRUE(editor.document(0).undoSteps() == 0);
    EXPECT_EQ(editor.document(1).recordedWriteTime, fileWriteTime(messy)) << "saved: the editor's record is current";
    // Coming back to the application is when a stale write time would bring up a reload question;
    // pumping handles pending messages before the check.
    editor.activateApp();
    StandInEditor::pumpMessages();
    EXPECT_TRUE(editor.reloadQuestions.empty());
    EXPECT_FALSE(editor.outputShown());
}

TEST_P(GoToolchainTest, TestPrintsTheCommandLineAndAnOkLine) {
    open(example + L"\\hello\\hello_test.go");
    editor.runCommand(kTest);
    const std::wstring text = editor.outputText();
    const std::wstring goExe = builtGoRoot() + L"\\bin\\go.exe";
    // Each package has its go.mod: in module mode the command acts on the folder's package.
    const std::wstring target = std::wstring(GetParam()) == L"modules" ? L"." : L"example\\hello";
    // Position 0 means the command line comes before any output of go.
    EXPECT_EQ(text.find(goExe + L" test " + target + L"\r\n"), 0u) << narrow(text);
    EXPECT_NE(text.find(L"ok  \texample/hello"), std::wstring::npos) << narrow(text);
    EXPECT_TRUE(editor.outputShown());
}

// sum.go is not itself a test file: the command tests the package of the current file.
TEST_P(GoToolchainTest, FailingTestStaysInAShownWindow) {
    open(example + L"\\failing\\sum.go");
    editor.runCommand(kTest);
    const std::wstring text = editor.outputText();
    EXPECT_NE(text.find(L"--- FAIL"), std::wstring::npos) << narrow(text);
    EXPECT_NE(text.find(L"FAIL\texample/failing"), std::wstring::npos) << narrow(text);
    EXPECT_TRUE(editor.outputShown());
}

TEST_P(GoToolchainTest, RunShowsTheProgramsOutput) {
    open(example + L"\\hello\\main.go");
    editor.runCommand(kRun);
    // The line breaks on both sides require a whole line of output, below the echoed command line.
    EXPECT_NE(editor.outputText().find(L"\r\nhello, gopher\r\n"), std::wstring::npos) << narrow(editor.outputText());
    EXPECT_TRUE(editor.outputShown());
}

TEST_P(GoToolchainTest, InstallPutsTheProgramIntoGopathBin) {
    open(example + L"\\hello\\main.go");
    editor.runCommand(kInstall);
    // go names the program after the last element of its package path, example/hello.
    EXPECT_TRUE(PathFileExistsW((gopath + L"\\bin\\hello.exe").c_str())) << narrow(editor.outputText());
    EXPECT_FALSE(editor.outputShown()) << "go install prints nothing when it succeeds";
}

// Each test runs once per mode, and the mode ends its name, as in
// RunShowsTheProgramsOutput/gopath. Such suffixes must be unique and hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Modes, GoToolchainTest, ::testing::Values(L"modules", L"gopath"),
                         [](const ::testing::TestParamInfo<const wchar_t*>& info) { return narrow(info.param); });

}  // namespace
