// Where a definition answer points: a single Location, a list of them, LocationLinks.

#include "definition/DefinitionAnswer.h"

#include <gtest/gtest.h>

namespace {

using nlohmann::json;

// Each row is a JSON answer and the target it must give. Only the start of a range is used. For a
// link, the selection range goes before the whole range: 272,5 is taken, not 270,0. Entries
// without a usable address and range are passed over, so the list with two bad entries gives its
// third.
TEST(DefinitionAnswerTest, TargetsOfEveryAnswerShape) {
    struct Case {
        const char* label;
        const char* answer;
        // When false, the two fields after it are placeholders and are not compared.
        bool found;
        std::string uri;
        LspPosition position;
    } cases[] = {
        {"a single location", R"({"uri":"file:///C:/w/a.go","range":{"start":{"line":4,"character":5},"end":{"line":4,"character":9}}})",
         true, "file:///C:/w/a.go", {4, 5}},
        {"a list: the first", R"([{"uri":"file:///C:/w/a.go","range":{"start":{"line":1,"character":2},"end":{"line":1,"character":3}}},
            {"uri":"file:///C:/w/b.go","range":{"start":{"line":7,"character":0},"end":{"line":7,"character":1}}}])",
         true, "file:///C:/w/a.go", {1, 2}},
        {"a link: its selection range, the name", R"([{"targetUri":"file:///C:/go/src/fmt/print.go",
            "targetRange":{"start":{"line":270,"character":0},"end":{"line":273,"character":1}},
            "targetSelectionRange":{"start":{"line":272,"character":5},"end":{"line":272,"character":12}}}])",
         true, "file:///C:/go/src/fmt/print.go", {272, 5}},
        {"a link with no selection range: its range", R"([{"targetUri":"file:///C:/w/a.go",
            "targetRange":{"start":{"line":3,"character":0},"end":{"line":5,"character":1}}}])",
         true, "file:///C:/w/a.go", {3, 0}},
        {"a malformed entry before a good one", R"([{"uri":"file:///C:/w/a.go"},{"uri":"","range":{"start":{"line":0,"character":0},"end":{"line":0,"character":0}}},
            {"uri":"file:///C:/w/b.go","range":{"start":{"line":2,"character":1},"end":{"line":2,"character":4}}}])",
         true, "file:///C:/w/b.go", {2, 1}},
        {"null: no definition", "null", false, "", {}},
        {"an empty list", "[]", false, "", {}},
        {"a location with a broken range", R"({"uri":"file:///C:/w/a.go","range":{"start":{"line":-1,"character":0},"end":{"line":0,"character":0}}})",
         false, "", {}},
        {"a number", "7", false, "", {}},
    };
    for (const Case& c : cases) {
        // Made anew for each row, so a target found earlier cannot pass for this row's result.
        DefinitionTarget target;
        EXPECT_EQ(firstDefinitionTarget(json::parse(c.answer), target), c.found) << c.label;
        // After a false result the test makes no demand on what target holds.
        if (!c.found) continue;
        EXPECT_EQ(target.uri, c.uri) << c.label;
        // The numbers are passed on as the server sent them, with lines and characters counted
        // from 0.
        EXPECT_EQ(target.position, c.position) << c.label;
    }
}

}  // namespace
