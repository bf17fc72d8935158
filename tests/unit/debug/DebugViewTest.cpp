// What the "Go debug" window shows of threads, frames and variables, and where its parts go.

#include "debug/DebugView.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// U+2026 as its three UTF-8 bytes.
const std::string kEllipsis = "\xE2\x80\xA6";

// The bound counts the characters kept, and the ellipsis comes on top: "abcd" at 3 shows four
// characters. "ab" and the face are three characters in six bytes, so the cut falls after byte 6;
// a cut by bytes would split the face.
TEST(DebugView, CutAtBoundCountsCharactersAndNeverSplitsOne) {
    struct Case {
        std::string text;
        std::size_t bound;
        std::string shown;
    };
    const std::string e = "\xC3\xA9";             // é, two bytes
    const std::string face = "\xF0\x9F\x98\x80";  // U+1F600, four bytes
    const std::vector<Case> cases = {
        {"", 3, ""},
        {"abc", 3, "abc"},           // exactly the bound: whole, no ellipsis
        {"abcd", 3, "abc" + kEllipsis},
        {e + e + e, 3, e + e + e},    // three characters in six bytes
        {e + e + e + e, 3, e + e + e + kEllipsis},
        {"ab" + face + "c", 3, "ab" + face + kEllipsis},
        {"a" + face, 1, "a" + kEllipsis},
        {"x", 0, kEllipsis},
    };
    for (const Case& c : cases) EXPECT_EQ(cutAtBound(c.text, c.bound), c.shown) << c.text << " at " << c.bound;
}

// The line is for a narrow list and has the file's name alone, cut at either kind of slash; the
// detail keeps the path as it was given.
TEST(DebugView, FramesShowTheFunctionFirstAndTheFileByName) {
    struct Case {
        StackFrame frame;
        std::string line;
        std::string detail;
    };
    const std::vector<Case> cases = {
        {{1, "main.run", "C:\\src\\shop\\main.go", 12, 3}, "main.run  main.go:12",
         "main.run\nC:\\src\\shop\\main.go:12"},
        {{2, "shop.(*Cart).Add", "C:/src/shop/cart.go", 7, 1}, "shop.(*Cart).Add  cart.go:7",
         "shop.(*Cart).Add\nC:/src/shop/cart.go:7"},
        {{3, "main.main", "main.go", 3, 0}, "main.main  main.go:3", "main.main\nmain.go:3"},
        // Runtime assembly has no source: no place is shown.
        {{4, "runtime.goexit", "", 0, 0}, "runtime.goexit", "runtime.goexit"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(frameLine(c.frame), c.line);
        EXPECT_EQ(frameDetail(c.frame), c.detail);
    }
}

TEST(DebugView, VariablesShowNameValueAndTypeOnOneLineAndWholeInDetail) {
    struct Case {
        Variable variable;
        std::string line;
        std::string detail;
    };
    // Fifty characters over the bound, so the line has to cut it while the detail shows it whole.
    const std::string longValue(kShownValueChars + 50, 'v');
    const std::vector<Case> cases = {
        {{"n", "3", "int", 0}, "n = 3 (int)", "n = 3 (int)"},
        {{"s", "\"hi\"", "", 0}, "s = \"hi\"", "s = \"hi\""},
        {{"cart", "main.Cart {Items: []string len: 2, cap: 2, [...]}", "main.Cart", 7},
         "cart = main.Cart {Items: []string len: 2, cap: 2, [...]} (main.Cart)",
         "cart = main.Cart {Items: []string len: 2, cap: 2, [...]} (main.Cart)"},
        // A value's line ends and tabs keep the node one line; the detail keeps them.
        {{"t", "a\r\nb\tc\nd", "string", 0}, "t = a  b c d (string)", "t = a\r\nb\tc\nd (string)"},
        {{"big", longValue, "string", 0}, "big = " + std::string(kShownValueChars, 'v') + kEllipsis + " (string)",
         "big = " + longValue + " (string)"},
    };
    // In the row with line ends each control character becomes one space, so the CR LF pair leaves
    // two.
    for (const Case& c : cases) {
        EXPECT_EQ(variableLine(c.variable), c.line);
        EXPECT_EQ(variableDetail(c.variable), c.detail);
    }
    // The second argument replaces the default bound and applies to the value alone, not to the
    // name before it.
    EXPECT_EQ(variableLine({"x", "12345", "", 0}, 2), "x = 12" + kEllipsis);
}

TEST(DebugView, ThreadsShowIdAndName) {
    EXPECT_EQ(threadLine(1, "main.main"), "1: main.main");
    // Without a name the colon goes too.
    EXPECT_EQ(threadLine(17, ""), "17");
}

// The drop-down and the detail have fixed heights, and the frames and variables share the rest. Of
// 400, 21 and 45 leave 334: the frames get two fifths rounded down, 133, and the variables the
// other 201. Each part starts where the one above ends, so 21 + 133 = 154, 154 + 201 = 355, and
// 355 + 45 = 400.
TEST(DebugView, LayoutStacksThePartsInsideTheHeight) {
    struct Case {
        int height, threads, detail;
        DebugLayout expected;
    };
    // At a height of 50 the drop-down takes 21 and the detail the remaining 29 of its 45, which
    // leaves the two lists none. A negative height is treated like 0.
    const std::vector<Case> cases = {
        {400, 21, 45, {{0, 21}, {21, 133}, {154, 201}, {355, 45}}},
        {100, 21, 45, {{0, 21}, {21, 13}, {34, 21}, {55, 45}}},
        // Too small for all: the drop-down first, then the detail, nothing negative.
        {50, 21, 45, {{0, 21}, {21, 0}, {21, 0}, {21, 29}}},
        {10, 21, 45, {{0, 10}, {10, 0}, {10, 0}, {10, 0}}},
        {0, 21, 45, {{0, 0}, {0, 0}, {0, 0}, {0, 0}}},
        {-5, 21, 45, {{0, 0}, {0, 0}, {0, 0}, {0, 0}}},
    };
    // Takes the part's name and the height so that a failure says which place in which row was
    // wrong.
    auto expectPlace = [](const char* part, int height, PartPlace got, PartPlace expected) {
        EXPECT_EQ(got.top, expected.top) << part << " in " << height;
        EXPECT_EQ(got.height, expected.height) << part << " in " << height;
    };
    for (const Case& c : cases) {
        const DebugLayout got = layoutDebugWindow(c.height, c.threads, c.detail);
        expectPlace("threads", c.height, got.threads, c.expected.threads);
        expectPlace("frames", c.height, got.frames, c.expected.frames);
        expectPlace("variables", c.height, got.variables, c.expected.variables);
        expectPlace("detail", c.height, got.detail, c.expected.detail);
    }
}

}  // namespace
