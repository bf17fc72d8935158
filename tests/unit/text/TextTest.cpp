/*
 * Exercises splitting, quoting, environment reads and UTF-8 conversion with small fixed inputs.
 * Splitting is checked in two ways: splitText returns the pieces together and runs over a table of
 * parameters, while SplitCursor hands out one piece per call until next returns false. The
 * environment test changes a variable of the whole process, so it removes it before the first read
 * and again at the end.
 */
#include "text/Text.h"

#include <gtest/gtest.h>
#include <windows.h>

namespace {

struct SplitCase {
    const wchar_t* text;
    const wchar_t* separator;
    std::vector<std::wstring> pieces;
};

class SplitTextTest : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitTextTest, YieldsEveryPieceInOrder) {
    const SplitCase& c = GetParam();
    EXPECT_EQ(splitText(c.text, c.separator), c.pieces);
}

// After a match the search goes on behind the whole separator: in "a,,,b" the first two commas
// match and the third begins the piece ",b". Two separators in ",,,," give three empty pieces, yet
// an empty separator gives none.
INSTANTIATE_TEST_SUITE_P(Cases, SplitTextTest,
    ::testing::Values(
        SplitCase{L"a;b;", L";", {L"a", L"b", L""}},
        SplitCase{L";a", L";", {L"", L"a"}},
        SplitCase{L"", L";", {L""}},
        SplitCase{L"abc", L"\n", {L"abc"}},
        SplitCase{L"k,,n,,t", L",,", {L"k", L"n", L"t"}},
        SplitCase{L"k,,n,,t,,x", L",,", {L"k", L"n", L"t", L"x"}},
        SplitCase{L"a,,,b", L",,", {L"a", L",b"}},
        SplitCase{L",,,,", L",,", {L"", L"", L""}},
        SplitCase{L"abc", L"", {}}));

TEST(SplitCursorTest, CallerMayStopAfterAnyPiece) {
    SplitCursor cursor(L"C:\\a;C:\\b;C:\\c", L";");
    std::wstring_view piece;
    ASSERT_TRUE(cursor.next(piece));
    EXPECT_EQ(piece, L"C:\\a");
    ASSERT_TRUE(cursor.next(piece));
    EXPECT_EQ(piece, L"C:\\b");
    ASSERT_TRUE(cursor.next(piece));
    EXPECT_EQ(piece, L"C:\\c");
    // The second call checks that a finished cursor stays finished.
    EXPECT_FALSE(cursor.next(piece));
    EXPECT_FALSE(cursor.next(piece));
}

TEST(QuoteIfSpacedTest, QuotesOnlyForABlank) {
    const struct { const wchar_t* in; const wchar_t* out; } cases[] = {
        {L"C:\\Users\\Ann Lee\\src\\hello", L"\"C:\\Users\\Ann Lee\\src\\hello\""},
        {L"a\tb", L"a\tb"},
        {L"plain", L"plain"},
        {L"", L""},
        {L"\"a b\"", L"\"\"a b\"\""},  // quoted again
    };
    // quoteIfSpaced changes its argument in place, so each case works on its own copy.
    for (const auto& c : cases) {
        std::wstring text = c.in;
        quoteIfSpaced(text);
        EXPECT_EQ(text, c.out) << "input: " << testing::PrintToString(std::wstring(c.in));
    }
}

TEST(ReadEnvVarTest, MissingEmptyAndSet) {
    SetEnvironmentVariableW(L"KELTO_TEST_VAR", nullptr);
    EXPECT_EQ(readEnvVar(L"KELTO_TEST_VAR"), L"");
    SetEnvironmentVariableW(L"KELTO_TEST_VAR", L"C:\\x");
    EXPECT_EQ(readEnvVar(L"KELTO_TEST_VAR"), L"C:\\x");
    // Long enough to need far more than a small fixed buffer, yet below the 32767 characters
    // Windows allows a variable.
    const std::wstring longValue(32000, L'v');
    SetEnvironmentVariableW(L"KELTO_TEST_VAR", longValue.c_str());
    EXPECT_EQ(readEnvVar(L"KELTO_TEST_VAR"), longValue);
    SetEnvironmentVariableW(L"KELTO_TEST_VAR", nullptr);
}

TEST(Utf8ConversionTest, RoundTripsAndEdgeCases) {
    EXPECT_EQ(utf8ToWide("\xC3\xA9"), std::wstring(1, L'\u00E9'));
    EXPECT_EQ(wideToUtf8(L"\u00E9"), "\xC3\xA9");
    EXPECT_EQ(utf8ToWide(""), L"");
    EXPECT_EQ(wideToUtf8(L""), "");
    const std::string mixed = "R\xC3\xA9sum\xC3\xA9 \xE4\xB8\x96 \xF0\x9F\x98\x80";
    EXPECT_EQ(wideToUtf8(utf8ToWide(mixed)), mixed);
    // Invalid bytes do not stop the conversion: they become U+FFFD.
    const std::wstring replaced = utf8ToWide("a\xFF" "b");
    // Asserted, so that a shorter result ends the test before it is indexed.
    ASSERT_EQ(replaced.size(), 3u);
    EXPECT_EQ(replaced[0], L'a');
    EXPECT_EQ(replaced[1], L'\uFFFD');
    EXPECT_EQ(replaced[2], L'b');
}

}  // namespace
