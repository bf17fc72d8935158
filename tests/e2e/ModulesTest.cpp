// The DLL with the real go.exe (tools/build-go-windows.sh) on the module project of
// tests/fixtures/modules (module example.com/shop: a main package of two files, a generator the
// build leaves out, a sub-package with a test and a file that needs formatting), kept outside any
// src folder and below one; and on a GOPATH tree of tests/fixtures/namesake while GOPATH names
// another tree holding a namesake package that does not compile. Each test prints the command
// lines it ran.
#include "BuiltGoToolchain.h"
#include "CommandLineRan.h"
#include "EnvironmentGuard.h"
#include "StandInEditor.h"
#include "TestFiles.h"
#include "TextConversion.h"

#include "process/ProcessRunner.h"

#include <gtest/gtest.h>
#include <shlwapi.h>

#include <cstdio>
#include <string>

namespace {

constexpr int kFmt = 0, kTest = 1, kInstall = 2, kRun = 3, kBuild = 12;

std::wstring variable(const wchar_t* name) { return environmentValue(name).value_or(L"<unset>"); }

class RealGoTest : public ::testing::Test {
protected:
    void SetUp() override {
        goRoot = useBuiltGoToolchain(env, L"e2e-cache");
        ASSERT_FALSE(goRoot.empty()) << "the Windows Go toolchain is missing: `make go` (32-bit) or tools/x64.sh builds it";
        goExe = goRoot + L"\\bin\\go.exe";
        temp = editor.makeTempDirectory(L"e2e-modules");
        ASSERT_TRUE(editor.load());
        editor.setInfo();  // finds go.exe through GOROOT; GOBIN is set only after this
        editor.ready();
        // Whatever go install builds and whatever module cache go wants stays in the temporary folder.
        env.set(L"GOBIN", temp + L"\\bin");
        env.set(L"GOMODCACHE", temp + L"\\modcache");
    }

    // Runs the menu command on the file as the current document; the output window's first line,
    // which is the command line that ran. The output window's whole text is in editor.outputText().
    std::wstring run(int command, const std::wstring& path) {
        const int index = editor.addDocument(path, readFileBytes(path));
        editor.setCurrent(index);
        return runCommandShowingItsLine(editor, command);
    }

    EnvironmentGuard env;
    StandInEditor editor;
    std::wstring goRoot, goExe, temp;
};

// The module project, copied to a folder outside any src folder or below one.
class ModuleProjectTest : public RealGoTest, public ::testing::WithParamInterface<const wchar_t*> {
protected:
    void SetUp() override {
        RealGoTest::SetUp();
        if (HasFatalFailure()) return;
        shop = temp + GetParam();
        CreateDirectoryW((temp + L"\\work").c_str(), nullptr);
        CreateDirectoryW((temp + L"\\work\\src").c_str(), nullptr);
        CreateDirectoryW((temp + L"\\code").c_str(), nullptr);
        ASSERT_TRUE(copyDirectoryTree(fixturesDirectory() + L"\\modules\\shop", shop));
    }
    std::wstring shop;
};

TEST_P(ModuleProjectTest, FmtFormatsTheSubPackageAndItsDocumentFollows) {
    const std::wstring price = shop + L"\\price\\price.go";
    const std::string before = readFileBytes(price);
    EXPECT_EQ(run(kFmt, price), goExe + L" fmt .");
    const std::string after = readFileBytes(price);
    EXPECT_NE(after, before) << narrow(editor.outputText());
    EXPECT_NE(after.find("func Format(cents int) string {\n\treturn fmt.Sprintf(\"$%d.%02d\", cents/100, cents%100)\n}"),
              std::string::npos) << after;
    EXPECT_EQ(editor.count(NPPM_RELOADFILE), 0);
    EXPECT_EQ(editor.messages(NPPM_SAVEFILE).back().text, price) << "saved after it was brought up to date";
    EXPECT_EQ(editor.current().text, after) << "the editor holds what is on disk now";
    EXPECT_TRUE(editor.reloadQuestions.empty());
    EXPECT_EQ(variable(L"GOPATH"), L"<unset>") << "a module file never sets the editor's GOPATH";
}

TEST_P(ModuleProjectTest, TestRunsTheSubPackagesTestAndPasses) {
    EXPECT_EQ(run(kTest, shop + L"\\price\\price_test.go"), goExe + L" test .");
    EXPECT_NE(editor.outputText().find(L"ok  \texample.com/shop/price"), std::wstring::npos)
        << narrow(editor.outputText());
}

TEST_P(ModuleProjectTest, InstallBuildsTheProgramIntoGobin) {
    EXPECT_EQ(run(kInstall, shop + L"\\main.go"), goExe + L" install .");
    EXPECT_TRUE(PathFileExistsW((temp + L"\\bin\\shop.exe").c_str())) << narrow(editor.outputText());
    EXPECT_FALSE(editor.outputShown()) << "go install prints nothing when it succeeds";
}

TEST_P(ModuleProjectTest, RunRunsTheProgramOfTwoFilesAndAGeneratorAlone) {
    EXPECT_EQ(run(kRun, shop + L"\\main.go"), goExe + L" run .");
    EXPECT_NE(editor.outputText().find(L"\r\nshop: today's prices\r\napples $1.50\r\n"), std::wstring::npos)
        << narrow(editor.outputText());

    const std::wstring gen = shop + L"\\gen.go";
    EXPECT_EQ(run(kRun, gen), goExe + L" run " + gen);
    EXPECT_NE(editor.outputText().find(L"\r\ngenerated the price table\r\n"), std::wstring::npos)
        << narrow(editor.outputText());
    EXPECT_EQ(editor.outputText().find(L"today's prices"), std::wstring::npos);
}

INSTANTIATE_TEST_SUITE_P(Places, ModuleProjectTest, ::testing::Values(L"\\code\\shop", L"\\work\\src\\shop"),
                         [](const ::testing::TestParamInfo<const wchar_t*>& info) {
                             return std::string(info.index == 0 ? "OutsideSrc" : "BelowSrc");
                         });

// A GOPATH tree while GOPATH names another tree whose package of the same name does not compile.
// A main package saved with a byte order mark (as the editor can save UTF-8): go build still
// writes its program to NUL, and nothing into the user's folder.
TEST_F(RealGoTest, BuildOfAMainPackageSavedWithAByteOrderMarkWritesNothing) {
    const std::wstring project = temp + L"\\bomproj";
    ASSERT_TRUE(makeDirectories(project));
    ASSERT_TRUE(writeFileBytes(project + L"\\go.mod", "module example.com/bomproj\n\ngo 1.19\n"));
    const std::wstring mainGo = project + L"\\main.go";
    ASSERT_TRUE(writeFileBytes(mainGo, "\xEF\xBB\xBFpackage main\n\nfunc main() {}\n"));
    EXPECT_EQ(run(kBuild, mainGo), goExe + L" build -o NUL .");
    const std::wstring text = editor.outputText();
    EXPECT_EQ(text.find(L"\r\n", text.find(L"\r\n") + 2), std::wstring::npos) << "go build printed: " << narrow(text);
    EXPECT_FALSE(PathFileExistsW((project + L"\\bomproj.exe").c_str())) << narrow(text);
    EXPECT_FALSE(PathFileExistsW((project + L"\\bomproj").c_str())) << narrow(text);
}

TEST_F(RealGoTest, GopathTreeTestsItsOwnPackageNotANamesake) {
    env.set(L"GO111MODULE", L"off");
    const std::wstring mine = temp + L"\\mine", other = temp + L"\\other";
    ASSERT_TRUE(copyDirectoryTree(fixturesDirectory() + L"\\namesake\\mine", mine));
    ASSERT_TRUE(copyDirectoryTree(fixturesDirectory() + L"\\namesake\\other", other));
    env.set(L"GOPATH", other);
    const std::wstring calc = mine + L"\\src\\calc";

    // The namesake is what a child with the editor's GOPATH gets, and it fails.
    ProcessRunner control(L"\"" + goExe + L"\" test calc", calc);
    ASSERT_TRUE(control.start());
    ASSERT_TRUE(control.waitFor(INFINITE));
    control.collectOutput();
    std::printf("ran (with the editor's GOPATH, outside the plugin): %s test calc\n", narrow(goExe).c_str());
    EXPECT_NE(control.exitCode(), 0u);
    EXPECT_NE(control.stderrText().find(L"notDefinedAnywhere"), std::wstring::npos) << narrow(control.stderrText());

    EXPECT_EQ(run(kTest, calc + L"\\calc_test.go"), goExe + L" test calc");
    EXPECT_NE(editor.outputText().find(L"ok  \tcalc"), std::wstring::npos) << narrow(editor.outputText());
    EXPECT_EQ(editor.outputText().find(L"notDefinedAnywhere"), std::wstring::npos);
    EXPECT_EQ(variable(L"GOPATH"), other) << "the editor's GOPATH stays as it was";
}

}  // namespace
