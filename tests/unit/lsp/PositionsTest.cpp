// Byte offsets of the editor against the server's lines and UTF-16 units, both ways.

#include "lsp/Positions.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// "é" is 2 bytes and 1 unit, "€" 3 bytes and 1 unit, "😀" 4 bytes and 2 units.
const std::string kText =
    "package main\n"               // line 0
    "\t// é€😀 x\r\n"               // line 1, CR LF
    "\ts := \"😀\"; fmt.\n"          // line 2
    "old mac\r"                     // line 3, a lone CR
    "\xFF\xFEz";                    // line 4, bytes that are no UTF-8

struct PositionCase {
    const char* label;
    size_t offset;
    LspPosition position;
    size_t backTo;  // the offset the position gives back
};

size_t at(const std::string& needle) { return kText.find(needle); }

const PositionCase kCases[] = {
    {"the start", 0, {0, 0}, 0},
    {"the end of line 0", 12, {0, 12}, 12},
    {"the start of line 1", 13, {1, 0}, 13},
    {"after é", at("€"), {1, 5}, at("€")},
    {"after €", at("😀"), {1, 6}, at("😀")},
    {"after 😀: two units", at("😀") + 4, {1, 8}, at("😀") + 4},
    {"inside é: its start", at("é") + 1, {1, 4}, at("é")},
    {"inside 😀: its start", at("😀") + 2, {1, 6}, at("😀")},
    {"between CR and LF: the line's end", at("\r\n") + 1, {1, 10}, at("\r\n")},
    {"after the non-ASCII string, at the '.'", at("fmt.") + 4, {2, 16}, at("fmt.") + 4},
    {"a lone CR ends a line", at("old mac\r") + 8, {4, 0}, at("old mac\r") + 8},
    {"each invalid byte is one unit", kText.size() - 1, {4, 2}, kText.size() - 1},
    {"the text's end", kText.size(), {4, 3}, kText.size()},
    {"past the end: clamped", kText.size() + 5, {4, 3}, kText.size()},
};

TEST(PositionsTest, BothWaysThroughTheLine) {
    for (const PositionCase& c : kCases) {
        const LspPosition p = positionOfOffset(kText, c.offset);
        EXPECT_EQ(p.line, c.position.line) << c.label;
        EXPECT_EQ(p.character, c.position.character) << c.label;
        EXPECT_EQ(offsetOfPosition(kText, c.position), c.backTo) << c.label;
    }
}

TEST(PositionsTest, PositionsPastTheTextAreClamped) {
    EXPECT_EQ(offsetOfPosition(kText, {0, 500}), 12u);  // past the line's end: the line's end
    EXPECT_EQ(offsetOfPosition(kText, {1, 7}), at("😀"));  // inside the pair: its start
    EXPECT_EQ(offsetOfPosition(kText, {99, 0}), kText.size());
    EXPECT_EQ(offsetOfPosition("", {0, 3}), 0u);
    EXPECT_EQ(offsetOfPosition("a\n", {1, 0}), 2u);
}

TEST(PositionsTest, Utf16Lengths) {
    struct Case {
        std::string bytes;
        size_t units;
    } cases[] = {
        {"", 0},
        {"abc", 3},
        {"\xC3\xA9", 1},
        {"\xF0\x9F\x98\x80", 2},
        {"\xC0\x80", 2},             // an overlong NUL: two bad bytes
        {"\xED\xA0\x80", 3},         // an encoded surrogate: three bad bytes
        {"\xF4\x90\x80\x80", 4},     // past U+10FFFF
        {"\xE2\x82", 2},             // cut short
        {"\xE2\x82\xAC\xE2", 2},     // "€" and a lead byte with nothing after it
    };
    for (const Case& c : cases) EXPECT_EQ(utf16Length(c.bytes), c.units) << c.bytes.size() << " bytes";
}

}  // namespace
