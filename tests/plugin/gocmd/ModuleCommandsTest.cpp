// Where the go commands act, through the real Kelto.dll with the fake go.exe of tests/fixtures:
// module projects wherever they live, GOPATH trees beside a GOPATH set to another tree, and a file
// that is in neither.
#include "FakeGoTest.h"
#include "MessageBoxWatcher.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// runCommand takes these numbers. TestCommandsTest.cpp has its own copy of kTest, so the two must
// stay equal.
constexpr int kFmt = 0, kTest = 1, kInstall = 2, kRun = 3;

// Each test writes a small tree below root, runs commands on a file in it and compares the record
// that the fake go.exe leaves in the log: command line, folder, GOPATH and GO111MODULE.
// editorGopath() reads the other side, this process's own environment, so a value given to the
// child can be told from one set for the editor.
class ModuleCommandsTest : public FakeGoTest {
protected:
    ModuleCommandsTest() : FakeGoTest(L"modules") {}

    // Opens the file as the only current document and runs the command on it; the record of the run.
    FakeToolRecord runOn(const std::wstring& path, int command) {
        // The text is read back from the disk, so the document and its file agree when the command
        // starts.
        editor.setCurrent(editor.addDocument(path, readFileBytes(path)));
        // The log grows over all runs of a test, so the new record is found by counting before and
        // after.
        const size_t before = readFakeToolLog(logPath).size();
        editor.runCommand(command);
        const std::vector<FakeToolRecord> records = readFakeToolLog(logPath);
        EXPECT_EQ(records.size(), before + 1) << "one run of go.exe";
        // An ASSERT cannot be used in a function that returns a value. The empty record lets the
        // caller's checks fail, and back() is not called on a log that may be empty.
        if (records.size() != before + 1) return FakeToolRecord();
        // What the output window shows first is the command line that ran.
        EXPECT_EQ(editor.outputText(), records.back().commandLine + L"\r\n");
        return records.back();
    }

    // "<unset>" keeps a variable that does not exist apart from one that is set but empty.
    static std::wstring editorGopath() { return environmentValue(L"GOPATH").value_or(L"<unset>"); }
};

const char kGoMod[] = "module example.com/shop\n\ngo 1.19\n";
// banner() is declared in banner.go alone, so a real go could not build main.go by itself. That is
// why a run of this program has to name the folder.
const char kMain[] = "package main\n\nfunc main() { println(banner()) }\n";

TEST_F(ModuleCommandsTest, ModuleOutsideSrcEveryCommandActsOnTheFilesFolder) {
    file(L"code\\shop\\go.mod", kGoMod);
    file(L"code\\shop\\banner.go", "package main\n\nfunc banner() string { return \"shop\" }\n");
    const std::wstring main = file(L"code\\shop\\main.go", kMain);
    const std::wstring shop = root + L"\\code\\shop";
    const struct {
        int command;
        const wchar_t* name;
    } commands[] = {{kTest, L"test"}, {kInstall, L"install"}, {kRun, L"run"}, {kFmt, L"fmt"}};
    for (const auto& c : commands) {
        const FakeToolRecord run = runOn(main, c.command);
        EXPECT_EQ(run.commandLine, goExe + L" " + c.name + L" .");
        EXPECT_EQ(run.currentDirectory, shop);
        // The child's GOPATH is compared with an empty text: a module needs no tree, and none was
        // set here.
        EXPECT_EQ(run.gopath, L"") << c.name;
    }
    EXPECT_EQ(editorGopath(), L"<unset>") << "a module file never sets the editor's GOPATH";
}

TEST_F(ModuleCommandsTest, SubPackageActsInItsOwnFolder) {
    file(L"code\\shop\\go.mod", kGoMod);
    // go.mod lies one folder up, in shop. The command must still start in price, because "." names
    // the package of the folder it runs in.
    const std::wstring price = file(L"code\\shop\\price\\price.go", "package price\n");
    for (int command : {kTest, kFmt}) {
        const FakeToolRecord run = runOn(price, command);
        EXPECT_EQ(run.currentDirectory, root + L"\\code\\shop\\price");
        // Just the last two characters are compared, so one check serves both "test ." and "fmt
        // .".
        EXPECT_EQ(run.commandLine.substr(run.commandLine.size() - 2), L" .");
    }
}

TEST_F(ModuleCommandsTest, ModuleBelowSrcIsStillAModule) {
    // The module path is not "shop", so "go test shop" would be refused.
    file(L"work\\src\\shop\\go.mod", kGoMod);
    const std::wstring main = file(L"work\\src\\shop\\main.go", kMain);
    EXPECT_EQ(runOn(main, kTest).commandLine, goExe + L" test .");
    // install runs second in the same editor, so it also shows that the first command left nothing
    // behind that turns the module into a GOPATH tree.
    EXPECT_EQ(runOn(main, kInstall).commandLine, goExe + L" install .");
    EXPECT_EQ(editorGopath(), L"<unset>") << "not set to the folder before src";
}

TEST_F(ModuleCommandsTest, GoRunRunsTheProgramExceptAFileTheBuildLeavesOut) {
    file(L"code\\shop\\go.mod", kGoMod);
    const std::wstring main = file(L"code\\shop\\main.go", kMain);
    // The constraint stands below a comment and a blank line, so it has to be looked for beyond
    // the first line of the file.
    const std::wstring gen =
        file(L"code\\shop\\gen.go", "// Writes the price table.\n\n//go:build ignore\n\npackage main\n\nfunc main() {}\n");
    // This one has the older "+build" form, and a blank in its name, which is why its path is
    // expected in quotes below while gen's is bare.
    const std::wstring legacy =
        file(L"code\\shop\\old gen.go", "// +build ignore\n\npackage main\n\nfunc main() {}\n");
    EXPECT_EQ(runOn(main, kRun).commandLine, goExe + L" run .");
    EXPECT_EQ(runOn(gen, kRun).commandLine, goExe + L" run " + gen);
    EXPECT_EQ(runOn(legacy, kRun).commandLine, goExe + L" run \"" + legacy + L"\"");
    EXPECT_EQ(runOn(gen, kTest).commandLine, goExe + L" test .") << "only go run runs a file alone";
}

// With GO111MODULE off the go.mod is ignored and the src folder decides. For
// root\go\src\example\hello the GOPATH is root\go, the part before src, and the package is
// example\hello, the part after it.
TEST_F(ModuleCommandsTest, Go111moduleOffMakesAGopathTreeOfAModule) {
    env.set(L"GO111MODULE", L"off");
    file(L"go\\src\\example\\hello\\go.mod", "module example/hello\n");
    const std::wstring hello = file(L"go\\src\\example\\hello\\main.go", kMain);
    const FakeToolRecord run = runOn(hello, kTest);
    EXPECT_EQ(run.commandLine, goExe + L" test example\\hello");
    EXPECT_EQ(run.gopath, root + L"\\go");
    // The child must see the same setting the choice was based on, or it would read the go.mod
    // after all.
    EXPECT_EQ(run.go111module, L"off");
    EXPECT_EQ(editorGopath(), root + L"\\go") << "set once, as for any GOPATH tree";

    // Without a src folder there is then nothing to act on.
    file(L"code\\shop\\go.mod", kGoMod);
    const std::wstring main = file(L"code\\shop\\main.go", kMain);
    // runOn() expects one run of go.exe, so a command that must not start it is run directly.
    editor.setCurrent(editor.addDocument(main, kMain));
    // The watcher has to exist before the command: a message box holds the thread that shows it
    // until somebody closes it.
    MessageBoxWatcher watcher({L"Error"});
    editor.runCommand(kTest);
    const auto boxes = watcher.boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, L"failed to create commandline.");
    // The one record is that of hello's test above.
    EXPECT_EQ(readFakeToolLog(logPath).size(), 1u) << "nothing more ran";
}

// GOPATH already names another tree here, so the file's own tree may be put in front for the child
// but must not be written back to the editor. Go searches the entries in order, and the first tree
// that has the package wins.
TEST_F(ModuleCommandsTest, GopathTreeComesFirstForTheChildOnly) {
    const std::wstring other = root + L"\\other";
    const std::wstring tree = root + L"\\go";
    const std::wstring hello = file(L"go\\src\\example\\hello\\main.go", kMain);
    env.set(L"GO111MODULE", L"off");
    env.set(L"GOPATH", other);
    for (int command : {kTest, kInstall, kFmt, kRun}) {
        const FakeToolRecord run = runOn(hello, command);
        // With root\other set, the child gets root\go;root\other.
        EXPECT_EQ(run.gopath, tree + L";" + other) << "the file's own package, not a namesake in the other tree";
        EXPECT_EQ(run.go111module, L"off") << "the rest of the editor's environment goes with it";
    }
    EXPECT_EQ(editorGopath(), other) << "the editor's GOPATH stays as it was";

    // The tree is now the second entry. It is neither moved to the front nor added twice, so the
    // child gets the list exactly as it was set.
    env.set(L"GOPATH", other + L";" + tree);
    EXPECT_EQ(runOn(hello, kTest).gopath, other + L";" + tree) << "the tree is an entry: nothing changes";
}

}  // namespace
