// What the code-changing commands make of gopls's answers: the one edit of formatting and
// organized imports, the name to rename, the places of references, the offered actions, and the
// diagnostics under a range.

#include "codeedit/CodeEditAnswers.h"
#include "edits/WorkspaceEdit.h"

#include <gtest/gtest.h>

namespace {

using nlohmann::json;

const char kUri[] = "file:///C:/w/a.go";

// Builds one LSP text edit. Lines and characters count from 0 and the end is excluded: edit(4, 0,
// 4, 3, "\t") puts a tab in place of the first three characters of the fifth line.
json edit(size_t l1, size_t c1, size_t l2, size_t c2, const std::string& text) {
    return {{"range", {{"start", {{"line", l1}, {"character", c1}}}, {"end", {{"line", l2}, {"character", c2}}}}},
            {"newText", text}};
}

// Wraps the edits as a code action answer for one document at version 7. nlohmann turns a brace
// list of string-keyed pairs into an object, so json::array marks the lists that must stay arrays.
json organize(const json& edits) {
    return json::array({{{"title", "Organize Imports"},
                         {"kind", "source.organizeImports"},
                         {"edit", {{"documentChanges", json::array({{{"textDocument", {{"uri", kUri}, {"version", 7}}},
                                                                    {"edits", edits}}})}}}}});
}

// Carries a workspace edit through the real planner and replacer, so the cases compare finished
// text, not JSON. A refused plan gives "refused", and an empty plan gives the text unchanged.
std::string applied(const std::string& text, const json& workspaceEdit) {
    std::vector<PlannedDocument> plan;
    const EditProblem problem = planWorkspaceEdit(workspaceEdit, [&](const std::string&, ServerText& server) {
        // The address is ignored: whatever document the edit names gets this text, at version 7.
        // An edit wrongly taken from another file would therefore show in the result.
        server = ServerText{true, 7, false, text};
        return true;
    }, plan);
    if (problem != EditProblem::kNone) return "refused";
    return plan.empty() ? text : applyReplacements(text, plan[0].replacements);
}

TEST(CodeEditAnswersTest, FormattingAndOrganizedImportsMakeOneEditOfTheVersion) {
    // An unused "os" import, badly spaced code below it.
    const std::string text = "package p\n\nimport (\n\t\"fmt\"\n   \"os\"\n)\n\nfunc f() { fmt.Println( 1 ) }\n";
    const json formatting = json::array({edit(4, 0, 4, 3, "\t"), edit(7, 23, 7, 24, ""), edit(7, 25, 7, 26, "")});
    const json imports = json::array({edit(2, 0, 5, 1, "import \"fmt\"")});
    struct Case {
        const char* label;
        json formatting;
        json organizeActions;
        std::string after;
    } cases[] = {
        {"both: the formatting edit inside the imports is left to them", formatting, organize(imports),
         "package p\n\nimport \"fmt\"\n\nfunc f() { fmt.Println(1) }\n"},
        {"formatting alone (no action offered)", formatting, json::array(),
         "package p\n\nimport (\n\t\"fmt\"\n\t\"os\"\n)\n\nfunc f() { fmt.Println(1) }\n"},
        {"imports alone (formatting refused: null)", nullptr, organize(imports),
         "package p\n\nimport \"fmt\"\n\nfunc f() { fmt.Println( 1 ) }\n"},
        {"an action without an edit counts as none", formatting, json::array({{{"title", "x"}, {"command", {{"command", "c"}}}}}),
         "package p\n\nimport (\n\t\"fmt\"\n\t\"os\"\n)\n\nfunc f() { fmt.Println(1) }\n"},
        {"neither", json::array(), nullptr, text},
    };
    for (const Case& c : cases) {
        const json merged = formatAndImportsEdit(kUri, 7, c.formatting, c.organizeActions);
        // merged is const, and nlohmann's [] on a const object requires the key to exist, so even
        // the case with neither kind of edit must yield a document entry.
        EXPECT_EQ(merged["documentChanges"][0]["textDocument"]["version"], 7) << c.label;
        EXPECT_EQ(applied(text, merged), c.after) << c.label;
    }
}

// gopls writes the address of the document its own way (R&D where it was sent R%26D, a lower-case
// drive): the imports' edit is found by the file it names, in either form of a workspace edit.
TEST(CodeEditAnswersTest, TheImportsEditIsFoundByItsFileWhateverItsAddress) {
    const std::string sent = "file:///C:/w/R%26D/a.go";
    const std::string text = "package p\n\nimport \"os\"\n";
    const json removeOs = json::array({edit(2, 0, 3, 0, "")});
    // Leaves the workspace edit as given, so the cases can pass either a documentChanges list or a
    // changes map keyed by address.
    auto action = [](const json& workspaceEdit) {
        return json::array({{{"title", "Organize Imports"}, {"kind", "source.organizeImports"}, {"edit", workspaceEdit}}});
    };
    struct Case {
        const char* label;
        json organizeActions;
        std::string after;
    } cases[] = {
        {"documentChanges, & raw", action({{"documentChanges", json::array({{{"textDocument", {{"uri", "file:///c%3A/w/R&D/a.go"}, {"version", 7}}}, {"edits", removeOs}}})}}),
         "package p\n\n"},
        {"changes, & raw", action({{"changes", {{"file:///C:/w/R&D/a.go", removeOs}}}}), "package p\n\n"},
        {"another file's edit is not taken", action({{"changes", {{"file:///C:/w/R&E/a.go", removeOs}}}}), text},
    };
    for (const Case& c : cases) {
        const json merged = formatAndImportsEdit(sent, 7, json::array(), c.organizeActions);
        EXPECT_EQ(applied(text, merged), c.after) << c.label;
    }
}

TEST(CodeEditAnswersTest, TheNameToRename) {
    // oldName fills characters 5 to 12, end excluded. On the second line é is character 4 to 5 but
    // takes two bytes in UTF-8, so positions used as byte offsets would cut it in half.
    const std::string text = "func oldName() {}\nvar é = 1\n";
    struct Case {
        const char* label;
        json answer;
        LspPosition caret;
        bool found;
        std::string name;
    } cases[] = {
        {"a range", {{"start", {{"line", 0}, {"character", 5}}}, {"end", {{"line", 0}, {"character", 12}}}}, {0, 6}, true,
         "oldName"},
        {"a range and a placeholder", {{"range", {{"start", {{"line", 0}, {"character", 5}}}, {"end", {{"line", 0}, {"character", 12}}}}},
                                       {"placeholder", "oldName"}}, {0, 6}, true, "oldName"},
        {"a range after a 2-byte character", {{"start", {{"line", 1}, {"character", 4}}}, {"end", {{"line", 1}, {"character", 5}}}},
         {1, 4}, true, "é"},
        {"the default behaviour: the name at the caret", {{"defaultBehavior", true}}, {0, 8}, true, "oldName"},
        {"null: nothing to rename", nullptr, {0, 0}, false, ""},
        {"an empty range", {{"start", {{"line", 0}, {"character", 5}}}, {"end", {{"line", 0}, {"character", 5}}}}, {0, 5}, false, ""},
        {"a range that ends before it starts", {{"start", {{"line", 0}, {"character", 9}}}, {"end", {{"line", 0}, {"character", 5}}}},
         {0, 5}, false, ""},
    };
    for (const Case& c : cases) {
        // Failing cases expect an empty name, so renameName has to overwrite this value even when
        // it finds nothing.
        std::string name = "before";
        EXPECT_EQ(renameName(c.answer, text, c.caret, name), c.found) << c.label;
        EXPECT_EQ(name, c.name) << c.label;
    }
}

TEST(CodeEditAnswersTest, OfferedActionsPreferredFirst) {
    const json answer = json::parse(R"([
        {"title":"Fill struct","kind":"refactor.rewrite","command":{"title":"Fill struct","command":"gopls.apply_fix","arguments":[1]}},
        {"title":"Add import: \"strings\"","kind":"quickfix","isPreferred":true,"edit":{"changes":{}}},
        {"title":"Disabled","edit":{"changes":{}},"disabled":{"reason":"no"}},
        {"title":"Nothing to do","kind":"quickfix"},
        {"title":"A bare command","command":"gopls.tidy","arguments":[]},
        {"title":"","edit":{"changes":{}}}])");
    // Three of the six entries drop out: the disabled one, the one with neither edit nor command,
    // and the one with an empty title. The preferred one moves to the front, and the others keep
    // their order.
    const std::vector<OfferedAction> actions = offeredActions(answer);
    ASSERT_EQ(actions.size(), 3u);
    EXPECT_EQ(actions[0].title, "Add import: \"strings\"");
    EXPECT_TRUE(actions[0].edit.is_object());
    EXPECT_EQ(actions[1].title, "Fill struct");
    EXPECT_EQ(actions[1].command["command"], "gopls.apply_fix");
    EXPECT_EQ(actions[2].title, "A bare command");
    // For a bare command the entry itself is the command object, whereas a code action carries it
    // nested; both must end in the same shape.
    EXPECT_EQ(actions[2].command["command"], "gopls.tidy");
}

TEST(CodeEditAnswersTest, DiagnosticsUnderARange) {
    const json diagnostics = json::parse(R"([
        {"range":{"start":{"line":2,"character":4},"end":{"line":2,"character":9}},"message":"a"},
        {"range":{"start":{"line":5,"character":0},"end":{"line":5,"character":3}},"message":"b"},
        {"message":"no range"}])");
    // Equal start and end stand for a caret. Character 9 is the excluded end of the first range,
    // yet a caret there still counts as touching it.
    struct Case {
        const char* label;
        LspPosition start, end;
        std::vector<std::string> messages;
    } cases[] = {
        {"the caret inside", {2, 6}, {2, 6}, {"a"}},
        {"the caret at its end", {2, 9}, {2, 9}, {"a"}},
        {"a selection over both", {1, 0}, {6, 0}, {"a", "b"}},
        {"between them", {3, 0}, {4, 0}, {}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> messages;
        // The entry without a range appears in no expected list, so it has to be passed over, not
        // matched.
        for (const json& d : diagnosticsMeeting(diagnostics, c.start, c.end)) messages.push_back(d["message"]);
        EXPECT_EQ(messages, c.messages) << c.label;
    }
}

}  // namespace
