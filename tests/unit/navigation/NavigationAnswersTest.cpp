// What the navigation commands read from gopls and how their lists are written: the prepared call
// item, the call sites of each direction, the problems' order and heading, the list's lines.

#include "navigation/NavigationAnswers.h"
#include "output/PlaceList.h"

#include <gtest/gtest.h>

namespace {

using nlohmann::json;

// These tests follow a navigation answer from JSON to the text shown. A call item is picked and
// kept whole, its call sites become places, problems are sorted and counted, and places are
// written as lines under a heading. Server positions count from zero, while the list writes the
// line and column it is given. Entries that cannot be used are skipped, so a partly malformed
// answer still gives a list.
TEST(NavigationAnswersTest, ThePreparedItemIsTheFirstWithANameAndAFile) {
    const struct {
        const char* label;
        const char* answer;
        bool found;
        std::string name;
    } cases[] = {
        {"the first of two", R"([{"name":"greet","uri":"file:///C:/w/a.go","kind":12},{"name":"other","uri":"file:///C:/w/b.go"}])", true,
         "greet"},
        {"null: nothing at the caret", "null", false, ""},
        {"an empty list", "[]", false, ""},
        {"no name", R"([{"uri":"file:///C:/w/a.go"}])", false, ""},
        {"an empty name", R"([{"name":"","uri":"file:///C:/w/a.go"}])", false, ""},
        {"no file", R"([{"name":"greet"}])", false, ""},
        {"not an object", R"(["greet"])", false, ""},
    };
    for (const auto& c : cases) {
        json item;
        // The name starts as other text, so a success that forgot to write it would fail the
        // comparison below.
        std::string name = "before", uri;
        EXPECT_EQ(preparedCallItem(json::parse(c.answer), item, name, uri), c.found) << c.label;
        // After a refusal the outputs are not looked at; callers may rely on them only when the
        // result is true.
        if (!c.found) continue;
        EXPECT_EQ(name, c.name) << c.label;
        EXPECT_EQ(uri, "file:///C:/w/a.go") << c.label;
        // The protocol sends this item back to the server when asking for its callers or callees,
        // so fields not read here, such as kind, must survive too.
        EXPECT_EQ(item, json::parse(c.answer)[0]) << "handed back whole: " << c.label;
    }
}

// A place is made for each range, not for each caller, so two calls on one line are two places.
TEST(NavigationAnswersTest, CallSitesOneARangeInTheCallersOrThePreparedFile) {
    // Three sites come out: two from main and one from run, whose range at line -1 is dropped
    // without losing its neighbour. The caller without a file, the one without ranges and the 7
    // give none.
    const json incoming = json::parse(R"([
        {"from":{"name":"main","uri":"file:///C:/w/main.go"},
         "fromRanges":[{"start":{"line":7,"character":9},"end":{"line":7,"character":17}},
                       {"start":{"line":7,"character":31},"end":{"line":7,"character":39}}]},
        {"from":{"name":"nofile"},"fromRanges":[{"start":{"line":1,"character":1},"end":{"line":1,"character":2}}]},
        {"from":{"name":"run","uri":"file:///C:/w/run.go"},
         "fromRanges":[{"start":{"line":-1,"character":0},"end":{"line":0,"character":0}},
                       {"start":{"line":3,"character":2},"end":{"line":3,"character":10}}]},
        {"from":{"name":"noranges","uri":"file:///C:/w/x.go"}},
        7])");
    // The prepared file, shapes.go, must not show up here: incoming ranges lie in each caller's
    // own file.
    const std::vector<ServerPlace> callers = callSites(incoming, CallDirection::kIncoming, "file:///C:/w/shapes.go");
    ASSERT_EQ(callers.size(), 3u);
    EXPECT_EQ(callers[0].uri, "file:///C:/w/main.go");
    EXPECT_EQ(callers[0].position, (LspPosition{7, 9}));
    EXPECT_EQ(callers[1].uri, "file:///C:/w/main.go");
    EXPECT_EQ(callers[1].position, (LspPosition{7, 31}));
    EXPECT_EQ(callers[2].uri, "file:///C:/w/run.go");
    EXPECT_EQ(callers[2].position, (LspPosition{3, 2}));

    // Outgoing: "to" names the callee, whose file is not where the calls are.
    const json outgoing = json::parse(R"([
        {"to":{"name":"println","uri":"file:///C:/Go/src/builtin/builtin.go"},
         "fromRanges":[{"start":{"line":2,"character":23},"end":{"line":2,"character":30}}]}])");
    const std::vector<ServerPlace> callees = callSites(outgoing, CallDirection::kOutgoing, "file:///C:/w/helper.go");
    ASSERT_EQ(callees.size(), 1u);
    // The ranges of an outgoing call lie in the prepared item's file. Pairing 2:23 with builtin.go
    // would open the callee's file at an unrelated spot.
    EXPECT_EQ(callees[0].uri, "file:///C:/w/helper.go");
    EXPECT_EQ(callees[0].position, (LspPosition{2, 23}));
    EXPECT_TRUE(callSites(nullptr, CallDirection::kIncoming, "file:///C:/w/a.go").empty());
}

TEST(NavigationAnswersTest, ProblemsErrorsFirstThenByFileLineAndCharacter) {
    using S = DiagnosticSeverity;
    std::vector<Problem> problems = {
        {{"file:///C:/w/b.go", {1, 0}}, S::kHint, "hint b"},
        {{"file:///C:/w/b.go", {4, 2}}, S::kError, "error b 4:2"},
        {{"file:///C:/w/b.go", {4, 1}}, S::kError, "error b 4:1"},
        {{"file:///c:/W/A.go", {9, 0}}, S::kError, "error a, another case"},
        {{"file:///C:/w/a.go", {0, 0}}, S::kWarning, "warning a"},
        {{"file:///C:/w/a.go", {0, 0}}, S::kInformation, "information a"},
        {{"file:///C:/w/b.go", {4, 1}}, S::kError, "error b 4:1, second"},
        {{"file:///C:/w/a.go", {10, 0}}, S::kError, "error a 10"},
    };
    // Sorts in place; the indexes used below refer to the sorted order, where 0 is an error, 6 the
    // information and 7 the hint.
    sortProblems(problems);
    std::vector<std::string> order;
    for (const Problem& problem : problems) order.push_back(problem.message);
    EXPECT_EQ(order, (std::vector<std::string>{"error a, another case", "error a 10", "error b 4:1", "error b 4:1, second",
                                               "error b 4:2", "warning a", "information a", "hint b"}));
    // Eight problems, but only the five errors and one warning are counted. Each noun takes its
    // own plural, and zero is plural.
    EXPECT_EQ(problemsHeading(problems), L"5 errors, 1 warning");
    EXPECT_EQ(problemsHeading({problems[0]}), L"1 error, 0 warnings");
    EXPECT_EQ(problemsHeading({}), L"0 errors, 0 warnings");
    EXPECT_EQ(problemsHeading({problems[6], problems[7]}), L"0 errors, 0 warnings") << "information and hints are not counted";
    EXPECT_STREQ(severityWord(S::kInformation), L"information");
    EXPECT_STREQ(severityWord(S::kHint), L"hint");
}

TEST(NavigationAnswersTest, AListOfPlacesNamesItsFilesFromTheFolder) {
    // The folder is C:\w, and C:\W\main.go still counts as inside it because case is ignored. The
    // file elsewhere keeps its full path, and the place without text ends after its column, with
    // no colon or space. The given order is kept.
    const std::vector<ListedPlace> places = {
        {L"C:\\w\\refs\\b.go", 5, 13, L"return b()"},
        {L"C:\\elsewhere\\c.go", 1, 1, L"error: undefined: x"},
        {L"C:\\W\\main.go", 2, 7, L""},
    };
    EXPECT_EQ(placeListText(L"3 callers of b", L"C:\\w", places),
              L"3 callers of b\nrefs\\b.go:5:13: return b()\nC:\\elsewhere\\c.go:1:1: error: undefined: x\nmain.go:2:7");
    // With no places the heading stands alone, without a line break after it.
    EXPECT_EQ(placeListText(L"0 callers of b", L"C:\\w", {}), L"0 callers of b");
    EXPECT_EQ(countOf(1, L"callee", L"callees"), L"1 callee");
    EXPECT_EQ(countOf(0, L"callee", L"callees"), L"0 callees");
}

}  // namespace
