/*
 * Checks how a command object turns a source path into a directory, a GOPATH tree, a package and a
 * command line, and what it then does to the GOPATH of the process and on a child that fails to
 * start. A table drives the derivation: each row goes through makeCommand and bindToFile, and the
 * getters are read afterwards. The environment cases bind first too, because prepareEnvironment
 * and execute work from what the bind derived. They write the real environment of the test
 * process, so their fixture saves GOPATH before each case and puts it back afterwards.
 */
#include "gocmd/goCommand.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <memory>

namespace {

const std::wstring kGoExe = L"C:\\Go\\bin\\go.exe";

// One row of the table. A refused bind is compared in full as well: directory is still filled in,
// while gopath, package and commandLine are empty.
struct BindCase {
    const char* label;
    const wchar_t* file;
    const wchar_t* command;  // "run" makes a goRUN
    bool bound;
    // The text before the last backslash: C:\x.go gives C: without a backslash, and main.go, which
    // has none, gives itself.
    const wchar_t* directory;
    // The text before the first whole src component, and package is what follows it up to the
    // file: C:\gopath\src\x\src\y\z.go gives C:\gopath and x\src\y. Both are empty for a goRUN,
    // even inside such a tree.
    const wchar_t* gopath;
    const wchar_t* package;
    // A package or file is put in quotes only when it holds a blank.
    const wchar_t* commandLine;
};

// Returns either type through the base class, so one test body serves both. The argument text is
// empty, which leaves nothing between executable and sub-command.
std::unique_ptr<goCommand> makeCommand(const std::wstring& name) {
    if (name == L"run") return std::make_unique<goRUN>();
    return std::make_unique<goCommand>(name, L"");
}

class BindToFileTest : public ::testing::TestWithParam<BindCase> {};

TEST_P(BindToFileTest, DerivesDirectoryTreePackageAndCommandLine) {
    const BindCase& c = GetParam();
    auto command = makeCommand(c.command);
    // EXPECT and not ASSERT, so the getters are still compared after a bind that is meant to fail.
    EXPECT_EQ(command->bindToFile(kGoExe, c.file), c.bound);
    EXPECT_EQ(command->directory(), c.directory);
    EXPECT_EQ(command->gopath(), c.gopath);
    EXPECT_EQ(command->package(), c.package);
    EXPECT_EQ(command->commandLine(), c.commandLine);
}

// The lambda at the end makes each label part of a test name, so labels have to be unique and made
// of letters and digits.
INSTANTIATE_TEST_SUITE_P(Cases, BindToFileTest, ::testing::Values(
    BindCase{"test", L"C:\\work\\go\\src\\example\\hello\\main.go", L"test", true, L"C:\\work\\go\\src\\example\\hello",
             L"C:\\work\\go", L"example\\hello", L"C:\\Go\\bin\\go.exe test example\\hello"},
    BindCase{"run", L"C:\\work\\go\\src\\example\\hello\\main.go", L"run", true, L"C:\\work\\go\\src\\example\\hello",
             L"", L"", L"C:\\Go\\bin\\go.exe run C:\\work\\go\\src\\example\\hello\\main.go"},
    BindCase{"blanks", L"C:\\My Go\\src\\my pkg\\x.go", L"fmt", true, L"C:\\My Go\\src\\my pkg", L"C:\\My Go",
             L"my pkg", L"C:\\Go\\bin\\go.exe fmt \"my pkg\""},
    BindCase{"nested", L"C:\\gopath\\src\\x\\src\\y\\z.go", L"install", true, L"C:\\gopath\\src\\x\\src\\y",
             L"C:\\gopath", L"x\\src\\y", L"C:\\Go\\bin\\go.exe install x\\src\\y"},
    // "src" counts only as a whole path component.
    BindCase{"srcInName", L"C:\\mysrc\\go\\src\\a\\b.go", L"test", true, L"C:\\mysrc\\go\\src\\a", L"C:\\mysrc\\go",
             L"a", L"C:\\Go\\bin\\go.exe test a"},
    BindCase{"srcPrefix", L"C:\\go\\srcX\\a.go", L"test", false, L"C:\\go\\srcX", L"", L"", L""},
    BindCase{"caseCounts", L"C:\\go\\SRC\\a\\a.go", L"test", false, L"C:\\go\\SRC\\a", L"", L"", L""},
    BindCase{"fileDirectlyInSrc", L"C:\\go\\src\\x.go", L"fmt", false, L"C:\\go\\src", L"", L"", L""},
    BindCase{"driveRoot", L"C:\\x.go", L"fmt", false, L"C:", L"", L"", L""},
    BindCase{"driveRootRun", L"C:\\x.go", L"run", true, L"C:", L"", L"", L"C:\\Go\\bin\\go.exe run C:\\x.go"},
    BindCase{"noBackslash", L"main.go", L"run", true, L"main.go", L"", L"", L"C:\\Go\\bin\\go.exe run main.go"},
    BindCase{"runWithBlank", L"C:\\My Go\\a.go", L"run", true, L"C:\\My Go", L"", L"", L"C:\\Go\\bin\\go.exe run \"C:\\My Go\\a.go\""}),
    [](const ::testing::TestParamInfo<BindCase>& info) { return std::string(info.param.label); });

TEST(ComposeCommandLineTest, ArgumentsStandBetweenExecutableAndSubCommand) {
    // The second constructor argument, x, lands before the sub-command and not after it.
    goCommand command(L"test", L"x");
    ASSERT_TRUE(command.bindToFile(kGoExe, L"C:\\work\\go\\src\\example\\hello\\main.go"));
    EXPECT_EQ(command.commandLine(), L"C:\\Go\\bin\\go.exe x test example\\hello");
    // An executable path that arrives in quotes is used as it is, not quoted a second time.
    goCommand quoted(L"fmt", L"");
    ASSERT_TRUE(quoted.bindToFile(L"\"C:\\Program Files\\Go\\bin\\go.exe\"", L"C:\\g\\src\\p\\a.go"));
    EXPECT_EQ(quoted.commandLine(), L"\"C:\\Program Files\\Go\\bin\\go.exe\" fmt p");
}

TEST(GoCommandStateTest, NothingCompletedMeansNoZeroExitCode) {
    goCommand command(L"fmt", L"");
    // With -1 a command that has not run cannot be taken for one that succeeded with 0.
    EXPECT_EQ(command.exitCode(), -1);
    EXPECT_FALSE(command.hasStdout());
    EXPECT_FALSE(command.hasStderr());
}

class GopathTest : public ::testing::Test {
protected:
    // An empty saved_ means SetUp found no text. Passing nullptr then deletes the variable, so the
    // value a case left does not reach the next one.
    void TearDown() override { SetEnvironmentVariableW(L"GOPATH", saved_.empty() ? nullptr : saved_.c_str()); }
    void SetUp() override {
        // Windows limits a variable to 32767 characters with its terminator, so the value cannot
        // be cut off here.
        wchar_t buffer[32767] = {};
        if (GetEnvironmentVariableW(L"GOPATH", buffer, 32767) != 0) saved_ = buffer;
    }
    static std::wstring gopath() {
        wchar_t buffer[32767] = {};
        // GetEnvironmentVariableW returns 0 both for an unset variable and for an empty one, and
        // only the last error tells them apart. It is reset first, because an older
        // ERROR_ENVVAR_NOT_FOUND would make an empty value read as unset.
        SetLastError(ERROR_SUCCESS);
        if (GetEnvironmentVariableW(L"GOPATH", buffer, 32767) == 0 && GetLastError() == ERROR_ENVVAR_NOT_FOUND)
            return L"<unset>";
        return buffer;
    }
    std::wstring saved_;
};

TEST_F(GopathTest, SetOnlyWhenUnsetOrEmptyAndNeverReplaced) {
    goCommand command(L"test", L"");
    ASSERT_TRUE(command.bindToFile(kGoExe, L"C:\\work\\go\\src\\a\\a.go"));

    SetEnvironmentVariableW(L"GOPATH", nullptr);
    EXPECT_TRUE(command.prepareEnvironment());
    EXPECT_EQ(gopath(), L"C:\\work\\go");

    // Set but empty is a state of its own on Windows, and it is filled in just like an unset
    // variable.
    SetEnvironmentVariableW(L"GOPATH", L"");
    EXPECT_TRUE(command.prepareEnvironment());
    EXPECT_EQ(gopath(), L"C:\\work\\go");

    SetEnvironmentVariableW(L"GOPATH", L"D:\\other");
    EXPECT_TRUE(command.prepareEnvironment());
    EXPECT_EQ(gopath(), L"D:\\other");
}

TEST_F(GopathTest, GoRunNeverTouchesGopath) {
    goRUN command;
    ASSERT_TRUE(command.bindToFile(kGoExe, L"C:\\work\\go\\src\\a\\a.go"));
    // Unset is the state in which a plain goCommand would fill GOPATH in, so it is the one that
    // shows the difference.
    SetEnvironmentVariableW(L"GOPATH", nullptr);
    EXPECT_TRUE(command.prepareEnvironment());
    EXPECT_EQ(gopath(), L"<unset>");
}

TEST_F(GopathTest, ExecuteReportsAChildThatCannotStart) {
    goCommand command(L"test", L"");
    ASSERT_TRUE(command.bindToFile(L"C:\\no\\such\\go.exe", L"C:\\work\\go\\src\\a\\a.go"));
    SetEnvironmentVariableW(L"GOPATH", L"C:\\work\\go");
    // The return value carries the failed start, while exitCode() and hasStdout() stay as they
    // were before any run.
    EXPECT_EQ(command.execute(), 200);
    EXPECT_EQ(command.exitCode(), -1);
    EXPECT_FALSE(command.hasStdout());
}

}  // namespace
