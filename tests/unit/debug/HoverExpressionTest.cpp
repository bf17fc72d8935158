// What the mouse resting on a line gives the debugger to evaluate.

#include "debug/HoverExpression.h"

#include <gtest/gtest.h>

namespace {

TEST(HoverExpression, TheNameUnderTheMouseWithItsSelectors) {
    struct Case {
        const char* line;
        const char* at;  // the mouse rests on the first byte of this, in the line
        const char* expression;
    };
    const Case cases[] = {
        {"\ttotal += i", "total", "total"},
        {"\ttotal += i", "otal", "total"},
        {"\ttotal += i", "i", "i"},
        {"\tfmt.Println(p.Inner.X)", "X)", "p.Inner.X"},
        {"\tfmt.Println(p.Inner.X)", "Inner", "p.Inner"},
        {"\tfmt.Println(p.Inner.X)", "Println", "fmt.Println"},
        {"\tv := values[3]", "values", "values"},
        {"\tnämlich := 1", "mlich", "n\xC3\xA4mlich"},
        // Nothing to evaluate.
        {"\ttotal += i", "+=", ""},
        {"\ttotal += i", " +=", ""},
        {"\tv := values[3]", "3]", ""},
        {"\tfor i := 0; i < n; i++ {", "for", ""},
        {"\ts := \"total\"", "otal\"", ""},
        {"\ts := `raw total`", "total`", ""},
        {"\tx := 1 // total so far", "total", ""},
        {"\tx := 1.5e3", "e3", ""},
    };
    for (const Case& c : cases) {
        const std::string line = c.line;
        const size_t at = line.find(c.at);
        ASSERT_NE(at, std::string::npos) << c.line;
        EXPECT_EQ(hoverExpression(line, at), c.expression) << c.line << " at " << c.at;
    }
    EXPECT_EQ(hoverExpression("abc", 3), "") << "past the line's end";
    EXPECT_EQ(hoverExpression("", 0), "");
}

}  // namespace
