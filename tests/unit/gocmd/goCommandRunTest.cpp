// goCommand and goRUN acting on the editor process: what they find on disk, GOPATH and starting the child.
#include "EnvironmentGuard.h"
#include "TestFiles.h"
#include "gocmd/CommandModel.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <string>

namespace {

// No case in these tests starts this executable: the one case that calls execute() binds a path of
// its own.
const std::wstring kGoExe = L"C:\\Go\\bin\\go.exe";

class GopathTest : public ::testing::Test {
protected:
    // value_or puts a marker where the variable has no value, so a case can tell an unset GOPATH
    // from one that holds text.
    static std::wstring gopath() { return environmentValue(L"GOPATH").value_or(L"<unset>"); }
    EnvironmentGuard env;  // GOPATH as it was before the case
};

TEST_F(GopathTest, SetOnlyWhenUnsetOrEmptyAndNeverReplaced) {
    goCommand command(L"test", L"");
    // The bind comes first because prepareEnvironment() works from the tree it derived: the part
    // before \src, here C:\work\go.
    ASSERT_TRUE(command.bindToFile(kGoExe, L"C:\\work\\go\\src\\a\\a.go"));

    env.unset(L"GOPATH");
    EXPECT_TRUE(command.prepareEnvironment());
    EXPECT_EQ(gopath(), L"C:\\work\\go");

    env.set(L"GOPATH", L"");
    EXPECT_TRUE(command.prepareEnvironment());
    EXPECT_EQ(gopath(), L"C:\\work\\go");

    // A GOPATH the user already has stays as it is in the editor process. Only childGopath() joins
    // the two, the file's tree before the old value with a semicolon between.
    env.set(L"GOPATH", L"D:\\other");
    EXPECT_TRUE(command.prepareEnvironment());
    EXPECT_EQ(gopath(), L"D:\\other");
    EXPECT_EQ(command.childGopath(), L"C:\\work\\go;D:\\other") << "the child alone gets the file's tree first";

    // The tree is the second entry here, so the whole list is searched, not just its start, and
    // nothing is put in front.
    env.set(L"GOPATH", L"D:\\other;C:\\work\\go");
    EXPECT_TRUE(command.prepareEnvironment());
    EXPECT_EQ(command.childGopath(), L"") << "the tree is an entry already";
}

TEST_F(GopathTest, GoRunNeverTouchesGopath) {
    goRUN command;
    // The file lies in the same src tree as in the case above, so it is the command type that
    // leaves GOPATH alone, not the lack of a tree.
    ASSERT_TRUE(command.bindToFile(kGoExe, L"C:\\work\\go\\src\\a\\a.go"));
    env.unset(L"GOPATH");
    EXPECT_TRUE(command.prepareEnvironment());
    EXPECT_EQ(gopath(), L"<unset>");
    EXPECT_EQ(command.childGopath(), L"");
}

TEST_F(GopathTest, ModuleFoundOnDiskAndItsFileNeverGetsGopath) {
    // A module: go.mod, main.go, a sub-package, and gen.go, a generator the build leaves out.
    const std::wstring root = makeTemporaryDirectory(L"module");
    ASSERT_FALSE(root.empty());
    ASSERT_TRUE(makeDirectories(root + L"\\sub"));
    ASSERT_TRUE(writeFileBytes(root + L"\\go.mod", "module example.com/shop\n"));
    ASSERT_TRUE(writeFileBytes(root + L"\\main.go", "package main\n\nfunc main() {}\n"));
    ASSERT_TRUE(writeFileBytes(root + L"\\gen.go", "// Writes the table.\n\n//go:build ignore\n\npackage main\n"));
    ASSERT_TRUE(writeFileBytes(root + L"\\sub\\sub.go", "package sub\n"));
    // Both variables are cleared before the binds, so the settings of the machine running the
    // tests cannot decide the mode.
    env.unset(L"GO111MODULE");
    env.unset(L"GOPATH");

    // The file is one folder below go.mod. In a module the command names the package as a dot, not
    // by a path below src.
    goCommand test(L"test", L"");
    EXPECT_TRUE(test.bindToFile(kGoExe, root + L"\\sub\\sub.go"));
    EXPECT_EQ(test.mode(), GoMode::kModule);
    EXPECT_EQ(test.target().moduleRoot, root) << "go.mod is found in a parent folder";
    EXPECT_EQ(test.commandLine(), kGoExe + L" test .");
    EXPECT_TRUE(test.prepareEnvironment());
    EXPECT_EQ(gopath(), L"<unset>");
    EXPECT_EQ(test.childGopath(), L"");

    goRUN run;
    EXPECT_TRUE(run.bindToFile(kGoExe, root + L"\\main.go"));
    EXPECT_EQ(run.commandLine(), kGoExe + L" run .");
    // The same object is bound again and must drop what it derived for main.go. The build
    // constraint in gen.go stands below a comment and a blank line, so reading the first line
    // alone would not find it, and the package form would leave the file out.
    EXPECT_TRUE(run.bindToFile(kGoExe, root + L"\\gen.go"));
    EXPECT_EQ(run.commandLine(), kGoExe + L" run " + root + L"\\gen.go") << "the file's first bytes were read";

    // With modules off the same file that was bound above is refused, since GOPATH mode needs a
    // src component in the path.
    env.set(L"GO111MODULE", L"off");
    EXPECT_FALSE(test.bindToFile(kGoExe, root + L"\\sub\\sub.go")) << "no module, and no src folder";
    removeDirectoryTree(root);
}

TEST_F(GopathTest, ExecuteReportsAChildThatCannotStart) {
    goCommand command(L"test", L"");
    // The bind succeeds although the executable does not exist; the failure only shows when
    // execute() tries to start it.
    ASSERT_TRUE(command.bindToFile(L"C:\\no\\such\\go.exe", L"C:\\work\\go\\src\\a\\a.go"));
    env.set(L"GOPATH", L"C:\\work\\go");
    EXPECT_EQ(command.execute(), 200);
    // The exit code stays at -1, as no child ran that could have given one.
    EXPECT_EQ(command.exitCode(), -1);
    EXPECT_FALSE(command.hasStdout());
}

}  // namespace
