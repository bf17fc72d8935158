// Splitting and quoting, natively: the same rules whatever the width of wchar_t, so every text is
// made of UTF-16 units written one by one (surrogates included), as a Windows std::wstring holds it.

#include "text/Text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// U+1F600 as the two units Windows stores, a lone high and a lone low surrogate.
const std::wstring kPair{static_cast<wchar_t>(0xD83D), static_cast<wchar_t>(0xDE00)};
const std::wstring kHigh(1, static_cast<wchar_t>(0xD83D));
const std::wstring kLow(1, static_cast<wchar_t>(0xDE00));

struct SplitCase {
    const char* label;
    std::wstring text;
    std::wstring separator;
    std::vector<std::wstring> pieces;
};

TEST(SplitText, PiecesInOrder) {
    const SplitCase cases[] = {
        {"trailing separator gives an empty piece", L"a;b;", L";", {L"a", L"b", L""}},
        {"leading separator", L";a", L";", {L"", L"a"}},
        {"empty text gives one empty piece", L"", L";", {L""}},
        {"no separator in the text", L"abc", L"\n", {L"abc"}},
        {"gocode's field separator", L"k,,n,,t,,x", L",,", {L"k", L"n", L"t", L"x"}},
        {"left to right without overlap", L"a,,,b", L",,", {L"a", L",b"}},
        {"separators only", L",,,,", L",,", {L"", L"", L""}},
        {"empty separator gives nothing", L"abc", L"", {}},
        {"a pair stays whole between separators", kPair + L",," + kPair, L",,", {kPair, kPair}},
        {"a lone surrogate as separator splits a pair", L"a" + kPair + L"b", kHigh, {L"a", kLow + L"b"}},
        {"lone surrogates are plain units", kLow + L"\n" + kHigh, L"\n", {kLow, kHigh}},
        {"NUL is a plain unit", std::wstring(L"a\0b", 3), std::wstring(1, L'\0'), {L"a", L"b"}},
    };
    for (const SplitCase& c : cases) EXPECT_EQ(splitText(c.text, c.separator), c.pieces) << c.label;
}

TEST(SplitText, CursorMayStopAfterAnyPieceAndStaysDone) {
    SplitCursor cursor(L"C:\\a;C:\\b", L";");
    std::wstring_view piece;
    ASSERT_TRUE(cursor.next(piece));
    EXPECT_EQ(piece, L"C:\\a");
    ASSERT_TRUE(cursor.next(piece));
    EXPECT_EQ(piece, L"C:\\b");
    EXPECT_FALSE(cursor.next(piece));
    EXPECT_FALSE(cursor.next(piece));
    EXPECT_EQ(piece, L"C:\\b");  // a finished cursor leaves the piece alone
}

// What each argument becomes on a command line (the round trip through CommandLineToArgvW itself
// is in TextWinTest.cpp): unchanged unless it must be quoted, so the usual command lines stay as
// they always were.
TEST(CommandLineArgument, QuotedOnlyWhereTheReaderNeedsIt) {
    const struct {
        std::wstring in, out;
    } cases[] = {
        {L"C:\\Go\\bin\\go.exe", L"C:\\Go\\bin\\go.exe"},
        {L"^TestA$/^a_b$", L"^TestA$/^a_b$"},
        {L"a\\\\b\\", L"a\\\\b\\"},  // backslashes are plain where no quote follows
        {L"C:\\Users\\Ann Lee\\x", L"\"C:\\Users\\Ann Lee\\x\""},
        {L"C:\\My Go\\", L"\"C:\\My Go\\\\\""},  // the last backslash doubled, or it escapes the quote
        {L"a\tb", L"\"a\tb\""},
        {L"a\nb", L"\"a\nb\""},
        {L"", L"\"\""},
        {L"say_\"hi\"", L"\"say_\\\"hi\\\"\""},
        {L"\"a b\"", L"\"\\\"a b\\\"\""},
        {L"a\\\"b", L"\"a\\\\\\\"b\""},  // one backslash before a quote: three, then the quote
        {std::wstring(L"a\u00A0b"), std::wstring(L"a\u00A0b")},  // no-break space is not a blank
        {kPair + L" " + kHigh, L"\"" + kPair + L" " + kHigh + L"\""},
        {kLow + kPair, kLow + kPair},
    };
    for (const auto& c : cases) EXPECT_EQ(commandLineArgument(c.in), c.out) << testing::PrintToString(c.in);
    EXPECT_EQ(quotedCommandLineArgument(L"D:\\a.go"), L"\"D:\\a.go\"");
    EXPECT_EQ(quotedCommandLineArgument(L"D:\\x\\"), L"\"D:\\x\\\\\"");
}

}  // namespace
