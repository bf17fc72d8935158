// Coverage profiles, natively: blocks read and merged, go test's summary, import paths to files,
// and the byte ranges of a text that the blocks mark.

#include "coverage/CoverageProfile.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Feeds profile text to the parser and checks the blocks, then the summary worked out from them;
// further tests cover the two other steps, from import path to file name and from line and column
// to byte offsets. Each step is tested on its own with literal input, and no file is read.
// Malformed input is skipped or answered with false or an empty string.
TEST(CoverageProfile, BlocksOfSetAndCountModes) {
    CoverageProfile profile;
    ASSERT_TRUE(parseCoverageProfile("mode: count\n"
                                     "example.com/shop/price/price.go:3.23,5.3 2 7\r\n"
                                     "example.com/shop/price/price.go:5.3,6.2 1 0\n"
                                     "C:/gopath/src/x/y.go:1.1,1.9 1 1\n"
                                     "not a block\n"
                                     "example.com/shop/price/price.go:7.1,7.5 one 1\n"
                                     "\n",
                                     profile));
    EXPECT_EQ(profile.mode, "count");
    // Three of the lines after the mode line are dropped: one without a position, one whose
    // statement count is a word, and the empty one.
    ASSERT_EQ(profile.blocks.size(), 3u) << "lines that are no block are skipped";
    const CoverageBlock& first = profile.blocks[0];
    EXPECT_EQ(first.file, "example.com/shop/price/price.go");
    // Compared as one list, so a failure shows all four numbers together.
    EXPECT_EQ(std::vector<int>({first.startLine, first.startColumn, first.endLine, first.endColumn}),
              std::vector<int>({3, 23, 5, 3}));
    EXPECT_EQ(first.statements, 2u);
    EXPECT_TRUE(first.run);
    EXPECT_FALSE(profile.blocks[1].run);
    EXPECT_EQ(profile.blocks[2].file, "C:/gopath/src/x/y.go") << "a colon in the name";
    // Weighted by statements, not by blocks: 2 + 1 + 1 = 4 statements, of which 2 + 1 = 3 ran,
    // gives 75.0%.
    EXPECT_EQ(coverageSummary(profile), "coverage: 75.0% of statements");

    // The same profile object is parsed into again. Blocks left over from the first text would
    // make this 6 of 7 statements, not 3 of 3.
    ASSERT_TRUE(parseCoverageProfile("mode: set\na/b.go:1.1,2.1 3 1\n", profile));
    EXPECT_EQ(profile.mode, "set");
    EXPECT_EQ(coverageSummary(profile), "coverage: 100.0% of statements");
}

// One place listed by more than one test binary is one block, run when any run counted.
TEST(CoverageProfile, APlaceListedAgainIsOneBlock) {
    CoverageProfile profile;
    ASSERT_TRUE(parseCoverageProfile("mode: set\na/b.go:1.1,2.1 2 0\na/b.go:1.1,2.1 2 1\na/b.go:1.1,2.1 2 0\n"
                                     "a/b.go:2.1,3.1 1 0\n",
                                     profile));
    ASSERT_EQ(profile.blocks.size(), 2u);
    // The last listing has count 0 and must not undo the run seen in the one before it.
    EXPECT_TRUE(profile.blocks[0].run);
    // The repeated place adds its 2 statements once: 2 of 2 + 1 = 3, or 66.7%.
    EXPECT_EQ(coverageSummary(profile), "coverage: 66.7% of statements");
}

TEST(CoverageProfile, NoProfileAndNoStatements) {
    CoverageProfile profile;
    EXPECT_FALSE(parseCoverageProfile("", profile));
    EXPECT_FALSE(parseCoverageProfile("a/b.go:1.1,2.1 2 0\n", profile)) << "no mode line first";
    EXPECT_FALSE(parseCoverageProfile("FAIL\texample.com/shop [build failed]\n", profile));
    // A mode line alone is a valid profile. The summary then has its own wording, since there is
    // no total to divide by.
    ASSERT_TRUE(parseCoverageProfile("mode: set\n", profile));
    EXPECT_EQ(coverageSummary(profile), "coverage: [no statements]");
}

TEST(GoMod, ModulePath) {
    EXPECT_EQ(modulePathOf("// The shop.\nmodule example.com/shop // its path\n\ngo 1.19\n"), "example.com/shop");
    EXPECT_EQ(modulePathOf("module \"example.com/quoted\"\r\n"), "example.com/quoted");
    // "modulex" only begins with the keyword, so it must not be read as a module line.
    EXPECT_EQ(modulePathOf("go 1.19\nrequire modulex v1.0.0\n"), "");
    EXPECT_EQ(modulePathOf(""), "");
}

// The import path has to match the module path up to a slash: example.com/shopping shares the
// letters but lies outside example.com/shop. Paths with "..", an empty part, a backslash or a
// drive give an empty name, so no result leaves the root folder.
TEST(ImportPath, ToTheFileBelowTheModuleOrTheTree) {
    const CoverageRoots module{"C:\\code\\shop", "example.com/shop", ""};
    const CoverageRoots tree{"", "", "C:\\go"};
    const struct {
        const char* importPath;
        const CoverageRoots& roots;
        const char* file;
    } cases[] = {
        {"example.com/shop/price/price.go", module, "C:\\code\\shop\\price\\price.go"},
        {"example.com/shop/main.go", module, "C:\\code\\shop\\main.go"},
        {"example.com/shopping/x.go", module, ""},
        {"example.com/shop", module, ""},
        {"other.org/x/y.go", module, ""},
        {"example.com/shop/../secret/x.go", module, ""},
        {"example.com/shop//x.go", module, ""},
        {"example/hello/main.go", tree, "C:\\go\\src\\example\\hello\\main.go"},
        {"C:/elsewhere/main.go", tree, ""},
        {"_/C_/x/main.go", tree, "C:\\go\\src\\_\\C_\\x\\main.go"},
        {"a\\b.go", tree, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(fileOfImportPath(c.importPath, c.roots), c.file) << c.importPath;
}

TEST(CoverageMarks, RangesInTheText) {
    const std::string text = "package p\n\nfunc F(n int) int {\n\tif n > 1 {\n\t\treturn 1\n\t}\n\treturn n\n}\n";
    auto block = [](int l1, int c1, int l2, int c2, bool run) {
        CoverageBlock b;
        b.file = "p/p.go";
        b.startLine = l1, b.startColumn = c1, b.endLine = l2, b.endColumn = c2, b.run = run;
        return b;
    };
    // Finds the expected offsets from the covered text itself, which must occur only once in the
    // sample.
    auto range = [&text](const std::string& covered, bool run) {
        const size_t at = text.find(covered);
        return std::vector<size_t>{at, at + covered.size(), run ? 1u : 0u};
    };
    const std::vector<CoverageBlock> blocks = {
        block(6, 3, 8, 2, true),    // given out of order
        block(3, 19, 4, 12, true),
        block(4, 12, 6, 3, false),
        block(7, 50, 7, 60, true),  // past the line's end: empty
        block(8, 2, 99, 1, false),  // to past the text's end: cut there
        block(0, 1, 1, 2, false),   // no line 0
    };
    std::vector<std::vector<size_t>> got;
    for (const CoverageMark& mark : coverageMarksInText(blocks, text)) got.push_back({mark.start, mark.end, mark.run ? 1u : 0u});
    const std::vector<std::vector<size_t>> expected = {
        range("{\n\tif n > 1 {", true), range("\n\t\treturn 1\n\t}", false), range("\n\treturn n\n}", true)};
    ASSERT_EQ(got.size(), 4u);
    EXPECT_EQ(got[0], expected[0]);
    EXPECT_EQ(got[1], expected[1]);
    EXPECT_EQ(got[2], expected[2]);
    // Written out by hand because range() would find the first line feed of the text, not the
    // last.
    EXPECT_EQ(got[3], (std::vector<size_t>{text.size() - 1, text.size(), 0u})) << "the last line feed, to the text's end";
}

}  // namespace
