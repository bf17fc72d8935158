// What a call tip shows of a hover answer: the declaration and the first paragraph, plain text.

#include "hover/HoverText.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using nlohmann::json;

// Builds a hover answer holding markup text. The JSON library reads a braced list of name and
// value pairs as an object, so the nested braces become contents with a kind and a value.
json markdown(const std::string& value) { return json{{"contents", {{"kind", "markdown"}, {"value", value}}}}; }

// When the first block is a code fence, the tip is its lines, a blank line and the paragraph after
// it. When the first block is text, that block is the whole tip.
TEST(HoverTextTest, FirstBlocksAsPlainText) {
    // The declaration has 32 lines: the type line, 30 fields and the closing brace. That is past
    // the limit of twenty, so the paragraph after it must not appear either.
    std::string longDeclaration = "```go\ntype T struct {\n";
    for (int i = 0; i < 30; ++i) longDeclaration += "\tField" + std::to_string(i) + " int\n";
    longDeclaration += "}\n```\n\nT is long.";
    std::string longExpected = "type T struct {";
    // Nineteen fields, Field0 to Field18, and the type line make the twenty lines that are kept.
    for (int i = 0; i < 19; ++i) longExpected += "\n\tField" + std::to_string(i) + " int";

    // The row with func g() needs the raw string delimiter j, because its text holds a closing
    // parenthesis followed by a quote, which would end a plain raw string.
    struct Case {
        const char* label;
        // The whole answer, not just its contents, so a null answer and one without contents can
        // be rows too.
        json answer;
        std::string tip;
    } cases[] = {
        {"what gopls answers for fmt.Println",
         markdown("```go\nfunc fmt.Println(a ...any) (n int, err error)\n```\n\n"
                  "Println formats using the default formats for its operands and writes to standard output.\n"
                  "Spaces are always added between operands and a newline is appended.\n\n"
                  "It returns the number of bytes written and any write error encountered.\n\n\n"
                  "[`fmt.Println` on pkg.go.dev](https://pkg.go.dev/fmt#Println)"),
         "func fmt.Println(a ...any) (n int, err error)\n\n"
         "Println formats using the default formats for its operands and writes to standard output.\n"
         "Spaces are always added between operands and a newline is appended."},
        {"inline markup dropped, escapes undone, links kept as their text",
         markdown("```go\nvar x int\n```\n\nx is \\*the\\* `count` of [things](https://a.example/b) \\[not a link\\]."),
         "var x int\n\nx is *the* count of things [not a link]."},
        {"CR LF lines and a fence with no language", markdown("```\r\nconst c = 1\r\n```\r\n\r\nc is one.\r\n"),
         "const c = 1\n\nc is one."},
        {"tilde fences", markdown("~~~go\nfunc f()\n~~~\ndoc right after the fence"), "func f()\n\ndoc right after the fence"},
        {"a paragraph first is the whole block", markdown("Just a paragraph\nline two\n\nSecond paragraph"),
         "Just a paragraph\nline two"},
        {"a heading's marks dropped", markdown("## package fmt\n\nmore"), "package fmt"},
        {"a declaration with no documentation", markdown("```go\nfield x int\n```"), "field x int"},
        {"two code blocks: the first", markdown("```go\nfunc a()\n```\n\n```go\nfunc b()\n```"), "func a()"},
        {"an unclosed fence ends with the text", markdown("```go\nfunc a()\nfunc b()"), "func a()\nfunc b()"},
        {"a fence's blank lines stay", markdown("```go\ntype I interface {\n\n\tM()\n}\n```"), "type I interface {\n\n\tM()\n}"},
        {"at most twenty lines", markdown(longDeclaration), longExpected},
        {"plain text: its declaration and first paragraph, nothing read as markup",
         json{{"contents", {{"kind", "plaintext"}, {"value", "func f(a *int)\n\nf uses `a`.\n\nMore."}}}},
         "func f(a *int)\n\nf uses `a`."},
        {"MarkedStrings: a code part and a text part",
         json::parse(R"j({"contents":[{"language":"go","value":"func g()"},"g does *things*.\n\nMore."]})j"),
         "func g()\n\ng does *things*."},
        {"a bare MarkedString", json::parse(R"({"contents":"`v` is a value"})"), "v is a value"},
        {"null", json(nullptr), ""},
        {"no contents", json::parse(R"({"range":{}})"), ""},
        {"blank contents", markdown(" \n\n  \n"), ""},
        {"contents of the wrong type", json::parse(R"({"contents":42})"), ""},
    };
    // Null, missing, blank and wrongly typed contents have to give empty text. An exception from
    // the JSON access would end the loop and leave the later rows unchecked.
    for (const Case& c : cases) EXPECT_EQ(hoverTipText(c.answer), c.tip) << c.label;
}

TEST(HoverTextTest, TheAnswersRange) {
    LspPosition start;
    // Only the start is handed out; the end at character 12 plays no part. Positions in the
    // protocol count from zero.
    ASSERT_TRUE(hoverRangeStart(json::parse(R"({"contents":"x","range":{"start":{"line":5,"character":5},
        "end":{"line":5,"character":12}}})"), start));
    EXPECT_EQ(start, (LspPosition{5, 5}));
    // An answer without a range, or a null one, gives false, so a caller has to look at the result
    // before it uses start.
    EXPECT_FALSE(hoverRangeStart(json::parse(R"({"contents":"x"})"), start));
    EXPECT_FALSE(hoverRangeStart(json(nullptr), start));
}

}  // namespace
