// The DLL with the real go.exe (tools/build-go-windows.sh): go test function runs the test (and
// the subtest) at the caret alone, go test coverage marks the branch the tests did not reach, and
// go mod tidy adds a requirement from a module cache the test prepares, the open go.mod brought up to date.
// Each test prints the command lines it ran.
#include "BuiltGoToolchain.h"
#include "CommandLineRan.h"
#include "EnvironmentGuard.h"
#include "StandInEditor.h"
#include "TestFiles.h"
#include "TextConversion.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// Command numbers handed to run(); they have to match the plugin's own numbering, or a test would
// start a different command.
constexpr int kTestFunction = 8, kTestCoverage = 9, kModTidy = 13;

// Four statements in all: the return in Add, then the if and the two returns in Abs. The coverage
// test depends on that count and on the exact text of the returns.
const char kCalc[] = "package calc\n\nfunc Add(a, b int) int { return a + b }\n\n"
                     "func Abs(n int) int {\n\tif n < 0 {\n\t\treturn -n\n\t}\n\treturn n\n}\n";
// Abs is called with 3 and 0 but never with a negative number, which leaves "return -n" as the one
// statement not reached. Each text a test searches for to place the caret, such as "Abs(0)",
// occurs once here.
const char kCalcTest[] =
    "package calc\n\nimport \"testing\"\n\n"
    "func TestAdd(t *testing.T) {\n\tif Add(1, 2) != 3 {\n\t\tt.Fatal(\"1 + 2\")\n\t}\n}\n\n"
    "func TestAbs(t *testing.T) {\n\tt.Run(\"positive\", func(t *testing.T) {\n\t\tif Abs(3) != 3 {\n\t\t\tt.Fatal(\"3\")\n\t\t}\n\t})\n"
    "\tt.Run(\"zero\", func(t *testing.T) {\n\t\tif Abs(0) != 0 {\n\t\t\tt.Fatal(\"0\")\n\t\t}\n\t})\n}\n";

// Shared ground for the go command tests: real files below a temporary folder, the same texts
// opened as editor documents, and run() to start a command on them. A fatal failure in SetUp keeps
// the test body from running.
class RealGoTestsTest : public ::testing::Test {
protected:
    // The toolchain is put into the environment before the DLL loads, and setInfo() comes before
    // ready(), so the plugin starts with both in place.
    void SetUp() override {
        goRoot = useBuiltGoToolchain(env, L"e2e-cache");
        ASSERT_FALSE(goRoot.empty()) << "the Windows Go toolchain is missing: `make go` (32-bit) or tools/x64.sh builds it";
        goExe = goRoot + L"\\bin\\go.exe";
        temp = editor.makeTempDirectory(L"e2e-tests");
        // Set before the DLL loads, so it already holds when the plugin asks for indicators. The
        // coverage test finds its indicators by style and colour and does not rely on their
        // numbers.
        editor.allocatableIndicatorsFrom = 20;
        ASSERT_TRUE(editor.load());
        editor.setInfo();
        editor.ready();
        // A module cache below the test's own folder: go sees only the modules a test puts there,
        // and the user's cache stays out of the result.
        env.set(L"GOMODCACHE", temp + L"\\modcache");
    }

    // Writes the bytes at a path relative to the temporary folder, creating the parent folders
    // first, and returns the full path. A failed write is recorded, but the test goes on.
    std::wstring file(const std::wstring& relative, const std::string& bytes) {
        const std::wstring path = temp + L"\\" + relative;
        EXPECT_TRUE(makeDirectories(path.substr(0, path.rfind(L'\\'))));
        EXPECT_TRUE(writeFileBytes(path, bytes));
        return path;
    }

    // The module example.com/calc: Add and Abs, and a test of each.
    void writeCalc() {
        file(L"calc\\go.mod", "module example.com/calc\n\ngo 1.19\n");
        calcGo = file(L"calc\\calc.go", kCalc);
        calcTest = file(L"calc\\calc_test.go", kCalcTest);
    }

    // Runs the command with the document current, the caret before the first byte of `at`; the
    // command line that ran.
    std::wstring run(int command, int document, const std::string& at = std::string()) {
        // The document must be made current first, because the caret is then set on whichever
        // document is current.
        editor.setCurrent(document);
        // The first occurrence counts, so `at` has to be in the text and be unique enough; text
        // that is not found would give a caret of -1. An empty `at` leaves the caret where it was.
        if (!at.empty()) editor.current().caret = static_cast<intptr_t>(editor.current().text.find(at));
        return runCommandShowingItsLine(editor, command);
    }

    EnvironmentGuard env;
    StandInEditor editor;
    std::wstring goRoot, goExe, temp, calcGo, calcTest;
};

TEST_F(RealGoTestsTest, TheTestAtTheCaretRunsAlone) {
    writeCalc();
    env.set(L"GOFLAGS", L"-v");  // every test that runs says so
    const int test = editor.addDocument(calcTest, kCalcTest);

    EXPECT_EQ(run(kTestFunction, test, "Add(1, 2)"), goExe + L" test -run ^TestAdd$ .");
    const std::wstring add = editor.outputText();
    EXPECT_NE(add.find(L"--- PASS: TestAdd"), std::wstring::npos) << narrow(add);
    EXPECT_EQ(add.find(L"TestAbs"), std::wstring::npos) << narrow(add);

    // The slash separates the levels of the pattern, each anchored by itself. TestAbs has to run
    // as the parent of "zero", so the checks below rule out its sibling "positive" and not TestAbs
    // itself.
    EXPECT_EQ(run(kTestFunction, test, "Abs(0)"), goExe + L" test -run ^TestAbs$/^zero$ .");
    const std::wstring zero = editor.outputText();
    EXPECT_NE(zero.find(L"--- PASS: TestAbs/zero"), std::wstring::npos) << narrow(zero);
    EXPECT_EQ(zero.find(L"TestAbs/positive"), std::wstring::npos) << narrow(zero);
    EXPECT_EQ(zero.find(L"TestAdd"), std::wstring::npos) << narrow(zero);
}

// A subtest named with double quotes that fails: go.exe reads the pattern whole, runs that
// subtest and reports it failing (read without its quotes, the pattern matched no subtest and
// go test passed).
TEST_F(RealGoTestsTest, ASubtestNamedWithQuotesRunsAndFails) {
    file(L"greet\\go.mod", "module example.com/greet\n\ngo 1.19\n");
    const char kGreetTest[] =
        "package greet\n\nimport \"testing\"\n\n"
        "func TestGreet(t *testing.T) {\n\tt.Run(\"say \\\"hi\\\"\", func(t *testing.T) {\n\t\tt.Fatal(\"no greeting\")\n\t})\n"
        "\tt.Run(\"say hi\", func(t *testing.T) {})\n}\n";
    const int test = editor.addDocument(file(L"greet\\greet_test.go", kGreetTest), kGreetTest);
    // With -v a passing subtest is printed too, so the absence of say_hi from the output shows
    // that it did not run.
    env.set(L"GOFLAGS", L"-v");
    // Go turns the space in a subtest name into an underscore, giving say_"hi". On the Windows
    // command line the argument is wrapped in quotes and its inner quotes are escaped with
    // backslashes, so go.exe receives ^TestGreet$/^say_"hi"$.
    EXPECT_EQ(run(kTestFunction, test, "t.Fatal"), goExe + L" test -run \"^TestGreet$/^say_\\\"hi\\\"$\" .");
    const std::wstring text = editor.outputText();
    EXPECT_NE(text.find(L"--- FAIL: TestGreet/say_\"hi\""), std::wstring::npos) << narrow(text);
    // The passing sibling "say hi" is the trap: a pattern that lost only its inner quotes would be
    // ^say_hi$ and select it.
    EXPECT_EQ(text.find(L"TestGreet/say_hi"), std::wstring::npos) << narrow(text);
    EXPECT_EQ(text.find(L"no tests to run"), std::wstring::npos) << narrow(text);
}

TEST_F(RealGoTestsTest, CoverageMarksTheBranchNoTestReached) {
    writeCalc();
    const int calc = editor.addDocument(calcGo, kCalc);
    editor.addDocument(calcTest, kCalcTest);
    const std::wstring line = run(kTestCoverage, calc);
    // Only the start is compared, since the path of the profile that follows is not known to the
    // test.
    EXPECT_EQ(line.compare(0, (goExe + L" test -coverprofile=").size(), goExe + L" test -coverprofile="), 0) << narrow(line);

    // The two indicators set up as boxes: red for what did not run, green for what did.
    int notRun = -1, ran = -1;
    // Colours hold red in the lowest byte and green in the next: 0x0000FF has red 255 against
    // green 0 and counts as not run.
    for (const auto& [indicator, colour] : editor.indicatorColours) {
        if (editor.indicatorStyles[indicator] != 8) continue;
        if ((colour & 0xFF) > ((colour >> 8) & 0xFF)) notRun = indicator;
        else ran = indicator;
    }
    // Still -1 if no such box was set up; stopping here keeps that value from being used as an
    // indicator number below.
    ASSERT_GE(notRun, 0) << narrow(editor.outputText());
    ASSERT_GE(ran, 0) << narrow(editor.outputText());
    // The document text under each run of an indicator, with the end position excluded.
    auto marked = [&](int indicator) {
        std::vector<std::string> pieces;
        const std::string& text = editor.document(calc).text;
        for (const IndicatorRun& r : editor.indicatorRuns(calc, indicator)) pieces.push_back(text.substr(r.start, r.end - r.start));
        return pieces;
    };
    const std::vector<std::string> notRunPieces = marked(notRun), runPieces = marked(ran);
    ASSERT_EQ(notRunPieces.size(), 1u) << narrow(editor.outputText());
    EXPECT_NE(notRunPieces[0].find("return -n"), std::string::npos) << notRunPieces[0];
    // "return n" is not part of "return -n", so this search tells the two branches apart.
    EXPECT_EQ(notRunPieces[0].find("return n"), std::string::npos) << notRunPieces[0];
    // Joined first, because the covered text may be marked in several pieces. From here on the
    // name hides the fixture's run().
    std::string run;
    for (const std::string& piece : runPieces) run += piece;
    EXPECT_NE(run.find("return a + b"), std::string::npos) << run;
    EXPECT_NE(run.find("if n < 0"), std::string::npos) << run;
    EXPECT_NE(run.find("return n"), std::string::npos) << run;
    EXPECT_EQ(run.find("return -n"), std::string::npos) << run;
    // Three of the four statements in kCalc ran: 3 / 4 = 75.0%.
    EXPECT_EQ(editor.statusFields[0], L"coverage: 75.0% of statements");
    EXPECT_NE(editor.outputText().find(L"coverage: 75.0% of statements"), std::wstring::npos) << narrow(editor.outputText());
}

// The CRC-32 that zip uses, computed bit by bit without a table. Empty input gives 0, the
// complement of the starting value. Reading bytes as unsigned char avoids sign extension for
// values from 0x80 up.
uint32_t crc32Of(const std::string& bytes) {
    uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char byte : bytes) {
        crc ^= byte;
        // 0u - (crc & 1u) is all ones when the low bit is set and zero otherwise, so the
        // polynomial is applied only after a set bit, without a branch.
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// Appends the lowest `bytes` bytes, least significant first: 0x04034b50 with 4 becomes 50 4B 03
// 04. Higher bytes are dropped silently, and `bytes` must not exceed 4.
void putLittleEndian(std::string& out, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

// A zip archive of the files, stored (not compressed), as a module zip holds them.
std::string storedZip(const std::vector<std::pair<std::string, std::string>>& files) {
    // Both grow in the same loop: the archive takes each header with its data, while the directory
    // collects the matching central records to be appended at the end.
    std::string archive, directory;
    for (const auto& [name, data] : files) {
        // Taken before anything of this entry is written, so it points at the entry's local
        // header; the central record repeats it below.
        const uint32_t offset = static_cast<uint32_t>(archive.size());
        const uint32_t crc = crc32Of(data);
        const uint32_t size = static_cast<uint32_t>(data.size());
        putLittleEndian(archive, 0x04034b50u, 4);
        putLittleEndian(archive, 20, 2);  // version needed
        putLittleEndian(archive, 0, 2);   // flags
        putLittleEndian(archive, 0, 2);   // stored
        putLittleEndian(archive, 0, 2);   // time
        putLittleEndian(archive, 0x21, 2);  // 1980-01-01
        putLittleEndian(archive, crc, 4);
        // Compressed and uncompressed size are the same because the data is stored as it is.
        putLittleEndian(archive, size, 4);
        putLittleEndian(archive, size, 4);
        putLittleEndian(archive, static_cast<uint32_t>(name.size()), 2);
        putLittleEndian(archive, 0, 2);
        archive += name + data;

        putLittleEndian(directory, 0x02014b50u, 4);
        putLittleEndian(directory, 20, 2);  // made by
        putLittleEndian(directory, 20, 2);  // needed
        putLittleEndian(directory, 0, 2);
        putLittleEndian(directory, 0, 2);
        putLittleEndian(directory, 0, 2);
        putLittleEndian(directory, 0x21, 2);
        putLittleEndian(directory, crc, 4);
        putLittleEndian(directory, size, 4);
        putLittleEndian(directory, size, 4);
        putLittleEndian(directory, static_cast<uint32_t>(name.size()), 2);
        putLittleEndian(directory, 0, 2);  // extra
        putLittleEndian(directory, 0, 2);  // comment
        putLittleEndian(directory, 0, 2);  // disk
        putLittleEndian(directory, 0, 2);  // internal attributes
        putLittleEndian(directory, 0, 4);  // external attributes
        putLittleEndian(directory, offset, 4);
        directory += name;
    }
    // Has to be read before the directory is appended, as the end record needs the position where
    // the directory starts.
    const uint32_t directoryOffset = static_cast<uint32_t>(archive.size());
    archive += directory;
    putLittleEndian(archive, 0x06054b50u, 4);
    putLittleEndian(archive, 0, 2);
    putLittleEndian(archive, 0, 2);
    // The entry count appears twice, for this disk and for the whole archive, which are the same
    // in a single-file archive.
    putLittleEndian(archive, static_cast<uint32_t>(files.size()), 2);
    putLittleEndian(archive, static_cast<uint32_t>(files.size()), 2);
    putLittleEndian(archive, static_cast<uint32_t>(directory.size()), 4);
    putLittleEndian(archive, directoryOffset, 4);
    putLittleEndian(archive, 0, 2);
    return archive;
}

TEST_F(RealGoTestsTest, ModTidyAddsTheMissingRequirementFromTheModuleCache) {
    // example.com/greet v1.0.0 in the module cache's download folder, which go reads as a proxy.
    const std::string greetMod = "module example.com/greet\n\ngo 1.19\n";
    const std::wstring download = L"modcache\\cache\\download\\example.com\\greet\\@v\\";
    file(download + L"list", "v1.0.0\n");
    file(download + L"v1.0.0.info", "{\"Version\":\"v1.0.0\",\"Time\":\"2024-01-02T03:04:05Z\"}\n");
    file(download + L"v1.0.0.mod", greetMod);
    // Go requires each name in a module zip to begin with module@version/, and the go.mod inside
    // is the same text as the .mod file.
    file(download + L"v1.0.0.zip",
         storedZip({{"example.com/greet@v1.0.0/go.mod", greetMod},
                    {"example.com/greet@v1.0.0/greet.go", "package greet\n\nfunc Hello() string { return \"hello\" }\n"}}));
    std::wstring proxy = temp + L"\\modcache\\cache\\download";
    for (wchar_t& c : proxy) {
        if (c == L'\\') c = L'/';
    }
    env.set(L"GOPROXY", L"file:///" + proxy);
    env.set(L"GOFLAGS", L"-modcacherw");  // so that the temporary folder can be removed

    const std::string before = "module example.com/app\n\ngo 1.19\n";
    const std::wstring goMod = file(L"app\\go.mod", before);
    const std::string mainText = "package main\n\nimport \"example.com/greet\"\n\nfunc main() { println(greet.Hello()) }\n";
    const std::wstring mainGo = file(L"app\\cmd\\hello\\main.go", mainText);
    const int mod = editor.addDocument(goMod, before);
    const int main = editor.addDocument(mainGo, mainText);

    // The current document is main.go, two folders below go.mod, so this also covers go finding
    // the module from a subfolder and the plugin updating a document that is not current.
    EXPECT_EQ(run(kModTidy, main), goExe + L" mod tidy");
    const std::string after = readFileBytes(goMod);
    EXPECT_NE(after.find("require example.com/greet v1.0.0"), std::string::npos) << after << narrow(editor.outputText());
    // The open text must equal the file on disk, and the checks below require that it got there
    // without a reload and as a single undo step.
    EXPECT_EQ(editor.document(mod).text, after) << "the open go.mod was brought up to date";
    EXPECT_EQ(editor.count(NPPM_RELOADFILE), 0);
    EXPECT_EQ(editor.document(mod).undoSteps(), 1u) << "one undo step";
    EXPECT_TRUE(editor.reloadQuestions.empty()) << "the editor found go.mod current";
    EXPECT_NE(readFileBytes(temp + L"\\app\\go.sum").find("example.com/greet v1.0.0"), std::string::npos);
}

}  // namespace
