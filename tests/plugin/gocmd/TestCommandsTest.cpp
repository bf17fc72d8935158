// go test function, go vet, go build and go mod tidy through the real Kelto.dll with the fake
// go.exe of tests/fixtures: the command line and folder of each, go mod tidy's reload, and none of
// them starting while another command runs.
#include "FakeGoTest.h"
#include "MessageBoxWatcher.h"

#include <gtest/gtest.h>
#include <shellapi.h>

#include <string>
#include <vector>

namespace {

// Each test writes Go sources under a root folder, opens one as the current document, runs a
// plugin command by its number and then reads the log in which the fake go.exe noted its command
// line, folder and GOPATH. Most tests go through runOn, which also demands exactly one new log
// record per command. The tests of a command that must not start go.exe drive the editor
// themselves and check the log directly. What go.exe is told to do comes from environment
// variables, so these must be set before the command runs.
constexpr int kTest = 1;
constexpr int kTestFunction = 8, kTestCoverage = 9, kClearCoverage = 10, kVet = 11, kBuild = 12, kModTidy = 13;

class TestCommandsTest : public FakeGoTest {
protected:
    TestCommandsTest() : FakeGoTest(L"testcmds") {}

    void SetUp() override {
        FakeGoTest::SetUp();
        // The module root for tests that work under shop. A test outside any module uses go\src
        // instead, which has no go.mod above it.
        file(L"shop\\go.mod", "module example.com/shop\n\ngo 1.19\n");
    }

    // Opens the text ("@" marks the caret) as the current document and runs the command on it.
    FakeToolRecord runOn(const std::wstring& relative, std::string text, int command) {
        // The marker's offset becomes the caret once the marker is erased. In "package
        // price\n@\nfunc ..." it sits at offset 14, so the caret lands on the empty line between
        // the two. Without a marker the caret stays at 0.
        const size_t at = text.find('@');
        intptr_t caret = 0;
        if (at != std::string::npos) {
            text.erase(at, 1);
            caret = static_cast<intptr_t>(at);
        }
        const std::wstring path = file(relative, text);
        editor.setCurrent(editor.addDocument(path, text, caret));
        // The log grows over a whole test, as several tests call this more than once, so the check
        // is for one record more than before, not for one in all.
        const size_t before = readFakeToolLog(logPath).size();
        editor.runCommand(command);
        const std::vector<FakeToolRecord> records = readFakeToolLog(logPath);
        EXPECT_EQ(records.size(), before + 1) << "one run of go.exe";
        // The expectation above doesn't stop the function, and back() on an empty log would be
        // undefined. The caller gets an empty record, so its own comparisons fail too.
        if (records.size() != before + 1) return FakeToolRecord();
        // The whole output text is compared, so lines left from an earlier command in the same
        // test would fail here.
        EXPECT_EQ(editor.outputText(), records.back().commandLine + L"\r\n") << "the command line comes first";
        return records.back();
    }
};

const char kPriceTest[] =
    "package price\n\nimport \"testing\"\n\n"
    "func TestPrice(t *testing.T) {\n\tt.Run(\"ten or more\", func(t *testing.T) {\n\t\t@if Price(10) != 9 { t.Fail() }\n\t})\n}\n\n"
    "func TestOther(t *testing.T) {}\n";

TEST_F(TestCommandsTest, TestFunctionRunsWhatTheCaretIsIn) {
    // The subtest case anchors each level of the name by itself: "ten or more" inside TestPrice
    // gives ^TestPrice$/^ten_or_more$. The benchmark also needs -run ^$, which matches no test
    // name, or go test would run the package's tests as well. Empty flags mean the plain "test ."
    // for the package.
    const struct {
        const char* label;
        const wchar_t* file;
        const char* text;
        std::wstring flags;  // between "test" and "."
    } cases[] = {
        {"a subtest, its blank as go test writes it", L"shop\\price\\price_test.go", kPriceTest,
         L" -run ^TestPrice$/^ten_or_more$"},
        {"a test", L"shop\\price\\price_test.go", "package price\nfunc TestPrice(t *testing.T) {\n\t@\n}\n", L" -run ^TestPrice$"},
        {"a benchmark", L"shop\\price\\bench_test.go", "package price\nfunc BenchmarkPrice(b *testing.B) { @ }\n",
         L" -bench ^BenchmarkPrice$ -run ^$"},
        {"a fuzz target's seeds", L"shop\\price\\fuzz_test.go", "package price\nfunc FuzzPrice(f *testing.F) { @ }\n",
         L" -run ^FuzzPrice$"},
        {"an example", L"shop\\price\\example_test.go", "package price\nfunc ExamplePrice() { @ }\n", L" -run ^ExamplePrice$"},
        {"outside any function: the package", L"shop\\price\\price_test.go", "package price\n@\nfunc TestPrice(t *testing.T) {}\n",
         L""},
        {"a test-named function outside a _test.go file", L"shop\\price\\price.go",
         "package price\nfunc TestPrice(t *testing.T) { @ }\n", L""},
    };
    for (const auto& c : cases) {
        const FakeToolRecord run = runOn(c.file, c.text, kTestFunction);
        EXPECT_EQ(run.commandLine, goExe + L" test" + c.flags + L" .") << c.label;
        EXPECT_EQ(run.currentDirectory, root + L"\\shop\\price") << c.label;
    }
}

// A subtest whose name holds double quotes, or a backslash before one: go.exe reads the pattern
// back (CommandLineToArgvW, as its runtime does) as it was made, so that subtest runs and not none.
TEST_F(TestCommandsTest, TestFunctionPatternReachesGoWhole) {
    // Three layers of escaping meet here. In the second case the Go raw string holds a\" b\, the
    // blank turns into an underscore, and each backslash is doubled for the regular expression,
    // giving a\\"_b\\. The quote needs no regular expression escape.
    const struct {
        const char* name;     // the literal in t.Run
        const char* pattern;  // what go.exe must read
    } cases[] = {
        {"\"say \\\"hi\\\"\"", "^TestX$/^say_\"hi\"$"},
        {"`a\\\" b\\`", "^TestX$/^a\\\\\"_b\\\\$"},
        {"\"tab\\tthen\\\\\"", "^TestX$/^tab_then\\\\$"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string text = std::string("package price\n\nimport \"testing\"\n\nfunc TestX(t *testing.T) {\n\tt.Run(") +
                                 c.name + ", func(t *testing.T) {\n\t\t@t.Fail()\n\t})\n}\n";
        const FakeToolRecord run = runOn(L"shop\\price\\price_test.go", text, kTestFunction);
        int count = 0;
        LPWSTR* arguments = CommandLineToArgvW(run.commandLine.c_str(), &count);
        ASSERT_NE(arguments, nullptr);
        // The strings are copied first because the array and its strings are one block, freed by
        // the next call.
        const std::vector<std::wstring> read(arguments, arguments + count);
        LocalFree(arguments);  // result ignored: nothing follows
        // Comparing the whole list also catches a pattern split in two or one that swallowed the
        // final dot.
        EXPECT_EQ(read, (std::vector<std::wstring>{goExe, L"test", L"-run", widen(c.pattern), L"."})) << narrow(run.commandLine);
    }
}

TEST_F(TestCommandsTest, TestFunctionInAGopathTree) {
    env.set(L"GO111MODULE", L"off");
    const FakeToolRecord run = runOn(L"go\\src\\example\\hello\\hello_test.go",
                                     "package hello\nfunc TestHello(t *testing.T) { @ }\n", kTestFunction);
    // With modules off the package is named by its path below go\src, not by a dot.
    EXPECT_EQ(run.commandLine, goExe + L" test -run ^TestHello$ example\\hello");
    EXPECT_EQ(run.gopath, root + L"\\go");
}

TEST_F(TestCommandsTest, VetAndBuildActOnThePackage) {
    const char kMain[] = "// Command shop.\npackage main\n\nfunc main() {}\n";
    EXPECT_EQ(runOn(L"shop\\main.go", kMain, kVet).commandLine, goExe + L" vet .");
    const FakeToolRecord build = runOn(L"shop\\main.go", kMain, kBuild);
    // The package clause decides: main gets -o NUL, while package price below builds with no -o at
    // all.
    EXPECT_EQ(build.commandLine, goExe + L" build -o NUL .") << "a main package's program goes nowhere";
    EXPECT_EQ(build.currentDirectory, root + L"\\shop");
    EXPECT_EQ(runOn(L"shop\\main.go", "\xEF\xBB\xBF" + std::string(kMain), kBuild).commandLine, goExe + L" build -o NUL .")
        << "saved with a byte order mark, it is a main package all the same";
    EXPECT_EQ(runOn(L"shop\\price\\price.go", "package price\n", kBuild).commandLine, goExe + L" build .");
}

TEST_F(TestCommandsTest, ModTidyRunsInTheModuleRootAndBringsWhatItChangedUpToDate) {
    const std::wstring goMod = root + L"\\shop\\go.mod";
    const std::wstring goSum = file(L"shop\\go.sum", "");
    const std::wstring price = file(L"shop\\price\\price.go", "package price\n");
    // The order of adding matters: go.mod becomes document 0 and go.sum document 1, the indexes
    // checked below. What runOn opens comes after them.
    editor.addDocument(goMod, readFileBytes(goMod));
    editor.addDocument(goSum, "");
    env.set(L"KELTO_FAKE_REWRITE", goMod + L";" + goSum);
    const FakeToolRecord run = runOn(L"shop\\price\\price.go", "package price\n", kModTidy);
    EXPECT_EQ(run.commandLine, goExe + L" mod tidy");
    EXPECT_EQ(run.currentDirectory, root + L"\\shop");
    EXPECT_EQ(editor.count(NPPM_RELOADFILE), 0) << "brought up to date through the view, not reloaded";
    // The file is read again after the run, so this compares the view with what the fake tool
    // wrote.
    EXPECT_EQ(editor.document(0).text, readFileBytes(goMod)) << "go.mod as tidy left it";
    EXPECT_EQ(editor.document(1).text, readFileBytes(goSum));
    EXPECT_EQ(editor.document(0).undoSteps(), 1u) << "one undo step";
    EXPECT_EQ(editor.document(1).undoSteps(), 1u);
    for (size_t i = 2; i < editor.documentCount(); ++i) {
        EXPECT_TRUE(editor.document(static_cast<int>(i)).undoSteps() == 0) << "only the files it changed";
    }
    EXPECT_TRUE(editor.reloadQuestions.empty()) << "the editor found its files current";

    // A tidy that fails (and rewrote them again) brings nothing up to date.
    const std::string kept = editor.document(0).text;
    // The rewrite variable is still set, so the files on disk change again while the exit code
    // reports failure.
    env.set(L"KELTO_FAKE_EXIT", L"1");
    runOn(L"shop\\price\\price.go", "package price\n", kModTidy);
    EXPECT_EQ(editor.document(0).text, kept);
    EXPECT_EQ(editor.document(0).undoSteps(), 1u);
}

TEST_F(TestCommandsTest, ModTidyOutsideAModuleHasNothingToActOn) {
    env.set(L"GO111MODULE", L"off");
    const std::wstring hello = file(L"go\\src\\example\\hello\\main.go", "package main\n");
    editor.setCurrent(editor.addDocument(hello, "package main\n"));
    // The watcher must exist before the command, which would otherwise wait on its message box.
    // runOn is no use here, as it expects a run.
    MessageBoxWatcher watcher({L"Error"});
    editor.runCommand(kModTidy);
    const auto boxes = watcher.boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, L"failed to create commandline.");
    EXPECT_TRUE(readFakeToolLog(logPath).empty());
}

// A command picked while another runs (the editor's thread answers messages in the wait) is
// refused without a word: nothing runs, nothing is shown.
TEST_F(TestCommandsTest, NoneStartsWhileAnotherRuns) {
    const std::wstring test = file(L"shop\\price\\price_test.go", kPriceTest);
    editor.setCurrent(editor.addDocument(test, kPriceTest, 10));
    int attempts = 0;
    editor.onHostMessageHook = [&](UINT message, WPARAM, LPARAM) {
        // The hook fires inside the outer command, at its first save. The counter lets it act
        // once, so a save sent by a nested command can't start the loop again.
        if (message != NPPM_SAVEFILE || attempts != 0) return;
        ++attempts;
        for (int command : {kTestFunction, kTestCoverage, kClearCoverage, kVet, kBuild, kModTidy}) editor.runCommand(command);
    };
    MessageBoxWatcher watcher({L"Error"});
    editor.runCommand(kTest);
    // The hook captures locals by reference, so it is removed before they go out of scope.
    editor.onHostMessageHook = nullptr;
    // Without this the checks below would pass even if no nested command had been tried.
    EXPECT_EQ(attempts, 1);
    const std::vector<FakeToolRecord> runs = readFakeToolLog(logPath);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].commandLine, goExe + L" test .");
    EXPECT_TRUE(watcher.boxes().empty());
    EXPECT_EQ(editor.outputText(), runs[0].commandLine + L"\r\n");
}

}  // namespace
