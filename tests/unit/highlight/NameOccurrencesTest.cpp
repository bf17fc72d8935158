// What a documentHighlight answer becomes in the text, and where the caret counts as on a name.

#include "highlight/NameOccurrences.h"

#include "lsp/Positions.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using nlohmann::json;

json at(int l1, int c1, int l2, int c2) {
    return {{"start", {{"line", l1}, {"character", c1}}}, {"end", {{"line", l2}, {"character", c2}}}};
}

// "é" is one UTF-16 unit and two bytes: "x" on line 1 is at unit 2, byte 3.
const std::string kText = "var x = 1\n\xC3\xA9 x\n";

std::vector<NameOccurrence> read(const json& result) {
    return nameOccurrences(result, [](const LspPosition& p) { return offsetOfPosition(kText, p); }, kText.size());
}

TEST(NameOccurrencesTest, AnswersBecomeByteRangesByPositionWithTheirKind) {
    struct Case {
        const char* label;
        json result;
        std::vector<NameOccurrence> expected;
    } const cases[] = {
        {"null", nullptr, {}},
        {"not an array", json::object(), {}},
        {"write, read and text, out of order",
         json::array({{{"range", at(1, 2, 1, 3)}, {"kind", 2}}, {{"range", at(0, 4, 0, 5)}, {"kind", 3}},
                      {{"range", at(0, 8, 0, 9)}}}),
         {{4, 5, true}, {8, 9, false}, {13, 14, false}}},
        {"unreadable and empty entries left out",
         json::array({42, {{"kind", 3}}, {{"range", at(0, 4, 0, 4)}}, {{"range", at(0, -1, 0, 2)}},
                      {{"range", at(0, 4, 0, 5)}, {"kind", "3"}}}),
         {{4, 5, false}}},
        {"past the text: cut at its end", json::array({{{"range", at(1, 2, 9, 0)}, {"kind", 3}}}),
         {{13, kText.size(), true}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(read(c.result), c.expected);
    }
}

TEST(NameOccurrencesTest, TheCaretIsOnANameInsideItOrAtEitherEnd) {
    const std::vector<NameOccurrence> marked = {{4, 5, true}, {13, 14, false}};
    for (size_t caret : {4u, 5u, 13u, 14u}) EXPECT_TRUE(caretOnOccurrence(marked, caret)) << caret;
    for (size_t caret : {3u, 6u, 12u, 15u}) EXPECT_FALSE(caretOnOccurrence(marked, caret)) << caret;
    EXPECT_FALSE(caretOnOccurrence({}, 4));

    // Only where an identifier byte is at the caret or just before it is gopls asked.
    const std::string text = "a := b\n\n\xC3\xA9";
    struct Case {
        size_t position;
        bool touches;
    } const cases[] = {{0, true}, {1, true}, {2, false}, {5, true}, {6, true}, {7, false}, {8, true}, {10, true}, {11, false}};
    for (const Case& c : cases) EXPECT_EQ(touchesName(text, c.position), c.touches) << c.position;
}

}  // namespace
