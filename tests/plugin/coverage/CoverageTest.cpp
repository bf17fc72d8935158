// "go test coverage" and "clear coverage" through the real Kelto.dll with the fake go.exe writing
// the profile a test gives: the marks in the package's open documents (set and count modes, in
// module and GOPATH mode), what is ignored, the summary, and the marks going with an edit, with
// "clear coverage" and with the next run.
#include "FakeGoTest.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr int kTestCoverage = 9, kClearCoverage = 10;
constexpr int INDIC_STRAIGHTBOX_STYLE = 8;

const char kPrice[] = "package price\n\nfunc Price(n int) int {\n\tif n >= 10 {\n\t\treturn n * 9 / 10\n\t}\n\treturn n\n}\n";
const char kOther[] = "package price\n\nfunc Other() int { return 1 }\n";
const char kTax[] = "package tax\n\nfunc Tax() int { return 2 }\n";

// The blocks of kPrice: A up to the if's brace, B its body, C after it; D the body of Other.
std::string profile(const std::string& mode, const std::string& prefix, int a, int b, int c, int d) {
    return "mode: " + mode + "\n" +
           prefix + "/price.go:3.23,4.14 1 " + std::to_string(a) + "\n" +
           prefix + "/price.go:4.14,6.3 1 " + std::to_string(b) + "\n" +
           prefix + "/price.go:6.3,8.2 1 " + std::to_string(c) + "\n" +
           prefix + "/other.go:3.18,3.30 1 " + std::to_string(d) + "\n";
}

class CoverageTest : public FakeGoTest {
protected:
    CoverageTest() : FakeGoTest(L"coverage") { editor.allocatableIndicatorsFrom = 20; }

    // The module shop: price.go (current), other.go of the same package and tax.go of another, open.
    void openModule() {
        file(L"shop\\go.mod", "module example.com/shop\n\ngo 1.19\n");
        price = editor.addDocument(file(L"shop\\price\\price.go", kPrice), kPrice);
        other = editor.addDocument(file(L"shop\\price\\other.go", kOther), kOther);
        tax = editor.addDocument(file(L"shop\\tax\\tax.go", kTax), kTax);
        editor.setCurrent(price);
    }

    // Runs "go test coverage" with the fake writing this profile (none when empty).
    FakeToolRecord runCoverage(const std::string& profileText) {
        if (profileText.empty()) {
            env.unset(L"KELTO_FAKE_COVERPROFILE");
        } else {
            env.set(L"KELTO_FAKE_COVERPROFILE", file(L"profile.txt", profileText));
        }
        const size_t before = readFakeToolLog(logPath).size();
        editor.runCommand(kTestCoverage);
        const std::vector<FakeToolRecord> records = readFakeToolLog(logPath);
        EXPECT_EQ(records.size(), before + 1);
        return records.size() == before + 1 ? records.back() : FakeToolRecord();
    }

    // The indicators the plugin set up as boxes: the red one marks what did not run, the green one what did.
    void findIndicators() {
        for (const auto& [indicator, style] : editor.indicatorStyles) {
            if (style != INDIC_STRAIGHTBOX_STYLE) continue;
            const int colour = editor.indicatorColours[indicator];
            const int red = colour & 0xFF, green = (colour >> 8) & 0xFF, blue = (colour >> 16) & 0xFF;
            if (red > green && red > blue) notRun = indicator;
            if (green > red && green > blue) run = indicator;
        }
        ASSERT_GE(notRun, 20) << "taken from the editor";
        ASSERT_GE(run, 20);
        ASSERT_NE(notRun, run);
    }

    // The runs of the text's pieces, as the indicator should show them.
    std::vector<IndicatorRun> runsOf(int index, std::initializer_list<const char*> pieces) {
        std::vector<IndicatorRun> runs;
        const std::string& text = editor.document(index).text;
        for (const char* piece : pieces) {
            const size_t at = text.find(piece);
            EXPECT_NE(at, std::string::npos) << piece;
            runs.push_back(IndicatorRun{at, at + std::string(piece).size()});
        }
        return runs;
    }

    void expectMarks(int index, std::initializer_list<const char*> notRunPieces, std::initializer_list<const char*> runPieces) {
        EXPECT_EQ(editor.indicatorRuns(index, notRun), runsOf(index, notRunPieces)) << "not run, document " << index;
        EXPECT_EQ(editor.indicatorRuns(index, run), runsOf(index, runPieces)) << "run, document " << index;
    }

    int price = -1, other = -1, tax = -1;
    int notRun = -1, run = -1;
};

const char kBodyA[] = "{\n\tif n >= 10 {";
const char kBodyB[] = "\n\t\treturn n * 9 / 10\n\t}";
const char kBodyC[] = "\n\treturn n\n}";
const char kBodyD[] = "{ return 1 }";

TEST_F(CoverageTest, MarksEveryOpenDocumentOfThePackage) {
    openModule();
    const std::string text = profile("set", "example.com/shop/price", 1, 0, 1, 0) +
                             "example.com/shop/tax/tax.go:3.16,3.28 1 1\n"     // another package's file, open
                             "example.com/shop/price/gone.go:1.1,1.5 1 1\n"    // a file that is not open
                             "other.org/lib/lib.go:1.1,1.5 1 1\n";             // a path of no root
    const FakeToolRecord record = runCoverage(text);
    const std::wstring prefix = goExe + L" test -coverprofile=";
    ASSERT_EQ(record.commandLine.compare(0, prefix.size(), prefix), 0) << record.commandLine;
    ASSERT_EQ(record.commandLine.substr(record.commandLine.size() - 2), L" .");
    EXPECT_EQ(record.currentDirectory, root + L"\\shop\\price");
    EXPECT_EQ(editor.outputText().compare(0, record.commandLine.size() + 2, record.commandLine + L"\r\n"), 0)
        << "the command line comes first";
    const std::wstring profilePath = record.commandLine.substr(prefix.size(), record.commandLine.size() - prefix.size() - 2);
    EXPECT_EQ(GetFileAttributesW(profilePath.c_str()), INVALID_FILE_ATTRIBUTES) << "the profile is removed after the run";
    EXPECT_NE(profilePath.find(L"Kelto"), std::wstring::npos) << "a file of the plugin's own";

    findIndicators();
    expectMarks(price, {kBodyB}, {kBodyA, kBodyC});
    EXPECT_TRUE(editor.indicatorRuns(other, notRun).empty()) << "drawn when it is current";
    editor.activate(other);
    expectMarks(other, {kBodyD}, {});
    editor.activate(tax);
    expectMarks(tax, {}, {});

    const std::wstring summary = L"coverage: 71.4% of statements";  // 5 of the 7 statements ran
    EXPECT_NE(editor.outputText().find(summary + L"\r\n"), std::wstring::npos) << editor.outputText();
    EXPECT_EQ(editor.statusFields[0], summary);
}

// Count mode: a block counts as run when any of its lines counted it.
TEST_F(CoverageTest, CountModeAndAPlaceListedTwice) {
    openModule();
    runCoverage(profile("count", "example.com/shop/price", 7, 0, 0, 3) + "example.com/shop/price/price.go:6.3,8.2 1 2\n");
    findIndicators();
    expectMarks(price, {kBodyB}, {kBodyA, kBodyC});
    editor.activate(other);
    expectMarks(other, {}, {kBodyD});
    EXPECT_EQ(editor.statusFields[0], L"coverage: 75.0% of statements");
}

TEST_F(CoverageTest, AnEditClearsThatDocumentsMarks) {
    openModule();
    runCoverage(profile("set", "example.com/shop/price", 1, 0, 1, 0));
    findIndicators();
    editor.edit(editor.document(price).text.find("return n\n}"), 0, "n++\n\t");
    expectMarks(price, {}, {});
    editor.activate(other);
    expectMarks(other, {kBodyD}, {});
    editor.activate(price);
    expectMarks(price, {}, {});
}

TEST_F(CoverageTest, ClearCoverageAndTheNextRunTakeTheMarksAway) {
    openModule();
    runCoverage(profile("set", "example.com/shop/price", 1, 0, 1, 0));
    findIndicators();
    editor.activate(other);
    editor.activate(price);
    editor.runCommand(kClearCoverage);
    expectMarks(price, {}, {});
    editor.activate(other);
    expectMarks(other, {}, {});  // cleared once it is current

    // A run marks again; the next, which wrote no profile, takes them away.
    editor.activate(price);
    runCoverage(profile("set", "example.com/shop/price", 0, 1, 0, 1));
    expectMarks(price, {kBodyA, kBodyC}, {kBodyB});
    editor.clearLog();
    runCoverage("");
    expectMarks(price, {}, {});
    EXPECT_EQ(editor.outputText().find(L"coverage:"), std::wstring::npos) << "no summary without a profile";
}

// The document's clone in the second view closes: the buffer is still open in the main view, and
// "clear coverage" and an edit still reach its marks.
TEST_F(CoverageTest, AClosingCloneLeavesTheMarksTheirDocument) {
    openModule();
    runCoverage(profile("set", "example.com/shop/price", 1, 0, 1, 0));
    findIndicators();
    editor.cloneToOtherView(price);
    editor.closeIn(price, 1);
    editor.activate(price);
    expectMarks(price, {kBodyB}, {kBodyA, kBodyC});
    editor.runCommand(kClearCoverage);
    expectMarks(price, {}, {});

    runCoverage(profile("set", "example.com/shop/price", 1, 0, 1, 0));
    editor.cloneToOtherView(price);
    editor.closeIn(price, 1);
    editor.activate(price);
    editor.edit(editor.document(price).text.find("return n\n}"), 0, "n++\n\t");
    expectMarks(price, {}, {});
}

TEST_F(CoverageTest, AFailedRunShowsWhatItCovered) {
    openModule();
    env.set(L"KELTO_FAKE_STDOUT", L"--- FAIL: TestPrice (0.00s)\\nFAIL\\n");
    env.set(L"KELTO_FAKE_EXIT", L"1");
    runCoverage(profile("set", "example.com/shop/price", 1, 0, 1, 0));
    findIndicators();
    expectMarks(price, {kBodyB}, {kBodyA, kBodyC});
    EXPECT_NE(editor.outputText().find(L"--- FAIL: TestPrice"), std::wstring::npos);
}

TEST_F(CoverageTest, GopathTreeImportPaths) {
    env.set(L"GO111MODULE", L"off");
    price = editor.addDocument(file(L"go\\src\\example\\price\\price.go", kPrice), kPrice);
    editor.setCurrent(price);
    const FakeToolRecord record = runCoverage(profile("set", "example/price", 1, 0, 1, 0));
    EXPECT_EQ(record.commandLine.substr(record.commandLine.size() - 14), L" example\\price");
    findIndicators();
    expectMarks(price, {kBodyB}, {kBodyA, kBodyC});
}

// go test ends a passing run with the same share the plugin reads from the profile: shown once.
TEST_F(CoverageTest, TheShareGoPrintedIsNotShownTwice) {
    openModule();
    env.set(L"KELTO_FAKE_STDOUT", L"ok  \texample.com/shop/price\t0.01s\tcoverage: 50.0% of statements\n");
    runCoverage(profile("count", "example.com/shop/price", 7, 0, 0, 3));
    const std::wstring text = editor.outputText();
    const std::wstring summary = L"coverage: 50.0% of statements";
    ASSERT_NE(text.find(summary), std::wstring::npos) << narrow(text);
    EXPECT_EQ(text.find(summary), text.rfind(summary)) << narrow(text);
    EXPECT_EQ(editor.statusFields[0], summary);

    // A run whose output does not end with it (a failed test) still gets it at the end.
    env.set(L"KELTO_FAKE_STDOUT", L"--- FAIL: TestPrice\nFAIL\texample.com/shop/price\t0.01s\n");
    runCoverage(profile("count", "example.com/shop/price", 7, 0, 0, 3));
    const std::wstring failed = editor.outputText();
    EXPECT_EQ(failed.substr(failed.size() - summary.size() - 2), summary + L"\r\n") << narrow(failed);
}

}  // namespace
