// What gopls's symbol answers become: the document's tree depth first, the workspace's list, and
// the rows shown.

#include "symbols/SymbolAnswers.h"

#include <gtest/gtest.h>

namespace {

using nlohmann::json;

// Checks how JSON symbol answers become SymbolEntry lists and how symbolRowText words each entry.
// Both tests build an answer by hand, with the range helper supplying the positions, pass it to a
// reader and compare the entries in order. Malformed or unusable entries sit among good ones, so
// the expected sizes also show that a bad entry is dropped without losing its neighbours.
json range(int l1, int c1, int l2, int c2) {
    return {{"start", {{"line", l1}, {"character", c1}}}, {"end", {{"line", l2}, {"character", c2}}}};
}

TEST(SymbolAnswersTest, ADocumentsTreeDepthFirstAtTheNames) {
    const json answer = json::array({
        {{"name", "Server"}, {"kind", 23}, {"range", range(2, 0, 5, 1)}, {"selectionRange", range(2, 5, 2, 11)},
         {"children", json::array({
             {{"name", "addr"}, {"kind", 8}, {"range", range(3, 1, 3, 12)}, {"selectionRange", range(3, 1, 3, 5)}},
         })}},
        {{"name", "(*Server).Serve"}, {"kind", 6}, {"range", range(7, 0, 9, 1)}, {"selectionRange", range(7, 18, 7, 23)}},
        {{"name", "main"}, {"kind", 12}, {"range", range(11, 0, 11, 14)}},  // no selection range: its range
        {{"name", "limit"}, {"kind", 14}, {"range", range(13, 6, 13, 11)}, {"selectionRange", range(13, 6, 13, 11)}},
        {{"name", "count"}, {"kind", 13}, {"selectionRange", range(14, 4, 14, 9)}},
        {{"name", ""}, {"kind", 12}, {"selectionRange", range(1, 0, 1, 1)}},   // no name: left out
        {{"name", "broken"}, {"kind", 12}, {"selectionRange", {{"start", 3}}}},  // no place: left out
        {{"kind", 12}},
        7,
    });
    const std::vector<SymbolEntry> got = readDocumentSymbols(answer);
    // Six of the ten nodes survive, counting the nested addr. This must be an ASSERT: the loop
    // below runs to got.size() while indexing expected, which has only six rows.
    ASSERT_EQ(got.size(), 6u);
    const struct {
        const char* name;
        const char* kind;
        int depth;
        LspPosition at;
        const char* row;
    } expected[] = {
        {"Server", "type", 0, {2, 5}, "type Server"},
        {"addr", "field", 1, {3, 1}, "    field addr"},
        {"(*Server).Serve", "method", 0, {7, 18}, "method (*Server).Serve"},
        {"main", "func", 0, {11, 0}, "func main"},
        {"limit", "const", 0, {13, 6}, "const limit"},
        {"count", "var", 0, {14, 4}, "var count"},
    };
    for (size_t i = 0; i < got.size(); ++i) {
        SCOPED_TRACE(expected[i].name);
        EXPECT_EQ(got[i].name, expected[i].name);
        EXPECT_EQ(got[i].kind, expected[i].kind);
        EXPECT_EQ(got[i].depth, expected[i].depth);
        // The start of selectionRange wins over that of range: Server is at {2, 5}, not {2, 0}.
        // Only main, which lacks a selectionRange, falls back to its range, at {11, 0}.
        EXPECT_EQ(got[i].position, expected[i].at);
        EXPECT_TRUE(got[i].uri.empty()) << "the document asked about";
        // Depth shows as leading spaces: addr at depth 1 gets four, entries at depth 0 none.
        EXPECT_EQ(symbolRowText(got[i]), expected[i].row);
    }
    // The nullptr becomes a JSON null, which must read as no symbols.
    EXPECT_TRUE(readDocumentSymbols(nullptr).empty());
    // A flat list of SymbolInformation, as older servers answer, reads too.
    const json flat = json::array({{{"name", "f"}, {"kind", 12}, {"location", {{"uri", "file:///C:/w/a.go"}, {"range", range(4, 5, 4, 6)}}}}});
    ASSERT_EQ(readDocumentSymbols(flat).size(), 1u);
    EXPECT_EQ(readDocumentSymbols(flat)[0].position, (LspPosition{4, 5}));
}

TEST(SymbolAnswersTest, TheWorkspacesSymbolsWithTheirFilesAndPackages) {
    const json answer = json::array({
        {{"name", "Store.Save"}, {"kind", 6}, {"containerName", "example.com/m/store"},
         {"location", {{"uri", "file:///C:/w/store/store.go"}, {"range", range(9, 16, 9, 20)}}}},
        {{"name", "Open"}, {"kind", 12}, {"location", {{"uri", "file:///C:/w/store/open.go"}}}},  // no range: the file's start
        {{"name", "Remote"}, {"kind", 12}, {"location", {{"uri", "https://example.com/x.go"}, {"range", range(0, 0, 0, 1)}}}},
        {{"name", "NoPlace"}, {"kind", 12}},
    });
    const std::vector<SymbolEntry> got = readWorkspaceSymbols(answer);
    // Remote has an https URI and NoPlace has no location, so two of the four remain.
    ASSERT_EQ(got.size(), 2u) << "a symbol in no file on this machine is left out";
    EXPECT_EQ(got[0].uri, "file:///C:/w/store/store.go");
    EXPECT_EQ(got[0].position, (LspPosition{9, 16}));
    EXPECT_EQ(symbolRowText(got[0]), "method Store.Save    example.com/m/store");
    EXPECT_EQ(got[1].position, (LspPosition{0, 0}));
    // Without a containerName the row ends at the name, with no trailing gap.
    EXPECT_EQ(symbolRowText(got[1]), "func Open");
    // An object where an array is expected gives an empty list.
    EXPECT_TRUE(readWorkspaceSymbols(json::object()).empty());
}

}  // namespace
