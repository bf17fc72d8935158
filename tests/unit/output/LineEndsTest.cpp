/*
 * Runs convertLineEnds, which changes its argument in place, and lastLineEndsWith over tables of
 * short texts. One generated text of a million lines then checks the conversion by size, CR count
 * and both ends rather than by a full comparison.
 */
#include "output/LineEnds.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace {

struct LineEndCase {
    const char* name;
    std::wstring input;
    std::wstring expected;
};

// An LF gains a CR whatever stands before it, and one CR LF closes the text even when it is empty.
// So "a\r\nb" becomes "a\r\r\nb\r\n", and "ok\n" ends with two line ends.
const LineEndCase kCases[] = {
    {"lf between words", L"a\nb", L"a\r\nb\r\n"},
    {"cr lf gains a cr", L"a\r\nb", L"a\r\r\nb\r\n"},
    {"lone cr stays", L"a\rb", L"a\rb\r\n"},
    {"empty", L"", L"\r\n"},
    {"lf alone", L"\n", L"\r\n\r\n"},
    {"trailing lf", L"ok\n", L"ok\r\n\r\n"},
    {"several mixed", L"\n\nx\r\n\r\ry\n", L"\r\n\r\nx\r\r\n\r\ry\r\n\r\n"},
    {"no line break, wide units kept", L"\u00e9\u4e2d\U0001F600", L"\u00e9\u4e2d\U0001F600\r\n"},
};

TEST(ConvertLineEnds, CaseTable) {
    for (const LineEndCase& c : kCases) {
        std::wstring text = c.input;
        convertLineEnds(text);
        EXPECT_EQ(text, c.expected) << c.name;
    }
}

// Tool output of many MiB: every line is converted and nothing is lost or added.
TEST(ConvertLineEnds, LargeTextConvertsCompletely) {
    // 1,048,576 lines of 3 units grow to 4 units each, plus 2 for the closing line end: 4,194,306
    // units holding 1,048,577 CRs.
    constexpr std::size_t kLines = 1 << 20;
    std::wstring text;
    text.reserve(kLines * 3);
    for (std::size_t i = 0; i < kLines; ++i) text.append(L"ab\n");
    convertLineEnds(text);

    ASSERT_EQ(text.size(), kLines * 4 + 2);
    EXPECT_EQ(std::count(text.begin(), text.end(), L'\r'), static_cast<std::ptrdiff_t>(kLines + 1));
    EXPECT_EQ(text.compare(0, 8, L"ab\r\nab\r\n"), 0);
    EXPECT_EQ(text.compare(text.size() - 6, 6, L"ab\r\n\r\n"), 0);
}

// Whether the tool printed the summary itself at its end.
TEST(LastLineEndsWith, CaseTable) {
    const std::wstring summary = L"coverage: 66.7% of statements";
    struct Case {
        const char* label;
        std::wstring text;
        bool ends;
    } cases[] = {
        {"go test's line of a package that passed", L"go test .\r\nok  \texample/shop\t0.01s\tcoverage: 66.7% of statements\r\n\r\n", true},
        {"a line of its own", L"PASS\r\ncoverage: 66.7% of statements\r\n", true},
        {"the whole text", L"coverage: 66.7% of statements", true},
        {"a failed run ends with FAIL", L"coverage: 66.7% of statements\r\nFAIL\texample/shop\t0.01s\r\n", false},
        {"another share", L"ok  \texample/shop\t0.01s\tcoverage: 50.0% of statements\r\n", false},
        {"glued to a word", L"xcoverage: 66.7% of statements\r\n", false},
        {"nothing printed", L"", false},
    };
    // Line ends after the last printed line are skipped, so the first row still matches. The
    // summary must start the line or follow a blank such as the tab there; after the x of
    // "xcoverage" it does not count.
    for (const Case& c : cases) EXPECT_EQ(lastLineEndsWith(c.text, summary), c.ends) << c.label;
}

}  // namespace
