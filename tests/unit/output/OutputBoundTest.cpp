// How much of standard output the window shows, piece by piece, and the note on what it left out.
#include "output/OutputBound.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct BoundCase {
    const char* label;
    std::size_t bound;
    std::vector<std::wstring> pieces;
    std::wstring shownText;  // the pieces' admitted heads joined
    std::size_t leftOut;
};

const std::wstring kNul(1, L'\0');
// A code point above U+FFFF as Windows holds it, whatever the width of wchar_t.
const std::wstring kPair{static_cast<wchar_t>(0xD83D), static_cast<wchar_t>(0xDE00)};
const std::wstring kLoneHigh(1, static_cast<wchar_t>(0xD800));

const BoundCase kCases[] = {
    {"all within the bound", 10, {L"abc", L"def"}, L"abcdef", 0},
    {"exactly the bound", 6, {L"abc", L"def"}, L"abcdef", 0},
    {"cut inside a piece", 4, {L"abc", L"def"}, L"abcd", 2},
    {"later pieces all counted", 3, {L"abc", L"def", L"ghij"}, L"abc", 7},
    {"empty pieces", 2, {L"", L"ab", L""}, L"ab", 0},
    {"NUL ends the output, uncounted", 100, {L"ab" + kNul + L"cd", L"ef"}, L"ab", 0},
    {"NUL in a later piece", 100, {L"ab", kNul + L"x"}, L"ab", 0},
    {"cut before a NUL counts up to it", 2, {L"abcd" + kNul + L"ef"}, L"ab", 2},
    // The bound never splits a surrogate pair; what follows the cut is left out, not shown later.
    {"pair across the bound", 2, {L"a" + kPair, L"b"}, L"a", 3},
    {"pair inside the bound", 3, {L"a" + kPair + L"b"}, L"a" + kPair, 1},
    {"lone high surrogate at the bound", 2, {L"a" + kLoneHigh + L"x"}, L"a" + kLoneHigh, 1},
};

TEST(OutputBound, CaseTable) {
    for (const BoundCase& c : kCases) {
        SCOPED_TRACE(c.label);
        OutputBound bound(c.bound);
        std::wstring shown;
        for (const std::wstring& piece : c.pieces) {
            const std::size_t taken = bound.admit(piece);
            ASSERT_LE(taken, piece.size());
            shown += piece.substr(0, taken);
        }
        EXPECT_EQ(shown, c.shownText);
        EXPECT_EQ(bound.shown(), c.shownText.size());
        EXPECT_EQ(bound.leftOut(), c.leftOut);
    }
}

TEST(OutputBound, RestartForgetsTheLastCommand) {
    OutputBound bound(3);
    bound.admit(L"abc" + kNul);
    bound.admit(L"def");
    bound.restart();
    EXPECT_EQ(bound.shown(), 0u);
    EXPECT_EQ(bound.leftOut(), 0u);
    EXPECT_EQ(bound.admit(L"xy"), 2u) << "neither the NUL nor the full bound of the last command stays";
}

TEST(OutputBound, DefaultBoundIsAtLeastEightMiB) {
    OutputBound bound;
    const std::wstring mebibyte(std::size_t{1} << 20, L'x');
    for (int i = 0; i < 8; ++i) EXPECT_EQ(bound.admit(mebibyte), mebibyte.size());
    EXPECT_EQ(bound.leftOut(), 0u);
    EXPECT_EQ(bound.admit(L"more"), 0u);
    EXPECT_EQ(bound.leftOut(), 4u);
}

TEST(LeftOutNote, SaysHowMuchWasShownAndLeftOut) {
    EXPECT_EQ(leftOutNote(8388608, 0), L"");
    EXPECT_EQ(leftOutNote(8388608, 43040128),
              L"[the output window shows the first 8388608 characters of standard output; 43040128 more were "
              L"left out]");
}

}  // namespace
