// Workspace edits against texts: the text after, or the refusal, for UTF-16 ranges over multi-byte
// and 4-byte characters, CR LF line ends, edits at the end, touching and overlapping edits, versions.

#include "edits/WorkspaceEdit.h"

#include <gtest/gtest.h>

#include <map>

namespace {

using nlohmann::json;

// Builds workspace edits as JSON, has planWorkspaceEdit plan them against a map of server texts,
// and compares either the texts after or the reason for refusal. The run helper joins the two
// halves: it answers the planner's requests for texts from the map, then applies each planned
// document's replacements to that same text. One table varies the edits of a single document,
// another the versions and file operations around a fixed edit. The last test takes the reading,
// placing and applying steps one at a time to see where the replacements end up.
const char kA[] = "file:///C:/w/a.go";
const char kB[] = "file:///C:/w/b.go";

// A TextEdit of lines and UTF-16 units.
json edit(size_t l1, size_t c1, size_t l2, size_t c2, const std::string& text) {
    // The JSON library turns a braced list into an object when each of its elements is a pair that
    // starts with a string. The nested braces here depend on that, so a key without its value
    // would change the shape of the whole edit.
    return {{"range", {{"start", {{"line", l1}, {"character", c1}}}, {"end", {{"line", l2}, {"character", c2}}}}},
            {"newText", text}};
}

// The form that maps a URI to its edits and has no place for a version, so only the changed flag
// of the ServerText can make it stale.
json changes(const std::string& uri, const json& edits) { return {{"changes", {{uri, edits}}}}; }

// The version is passed as JSON and not as a number so that a case can give null, which is
// accepted as long as the text has not changed since it was sent.
json documentEdit(const std::string& uri, const json& version, const json& edits) {
    return {{"textDocument", {{"uri", uri}, {"version", version}}}, {"edits", edits}};
}

// One entry of the map stands for one planned document, so its size is the number of documents
// planned, and a refused edit must leave it empty.
struct Result {
    EditProblem problem;
    std::map<std::string, std::string> after;  // uri -> text after
};

Result run(const json& workspaceEdit, const std::map<std::string, ServerText>& server) {
    std::vector<PlannedDocument> plan;
    Result result;
    // Returning false says the text cannot be had, which the planner reports as kUnavailable. The
    // case that edits kB while only kA is in the map takes this path.
    result.problem = planWorkspaceEdit(workspaceEdit, [&](const std::string& uri, ServerText& text) {
        const auto found = server.find(uri);
        if (found == server.end()) return false;
        text = found->second;
        return true;
    }, plan);
    // Runs after a refusal too, on purpose: a plan left half filled would then show up as entries
    // in the result, and the tests that expect an empty map would fail.
    for (const PlannedDocument& document : plan) {
        // Replacements are byte ranges of the text the planner was given, so they have to be
        // applied to that very text. Looking it up with at() throws if a document was planned
        // without having been found.
        result.after[document.uri] = applyReplacements(server.at(document.uri).text, document.replacements);
    }
    return result;
}

// The first flag says that the server was sent the document, the second that the editor's text has
// changed since then. This is the plain case: sent and unchanged.
ServerText openAt(int64_t version, const std::string& text) { return ServerText{true, version, false, text}; }

TEST(WorkspaceEditTest, OneDocumentsEditsGiveTheTextAfterOrAreRefused) {
    // Columns count UTF-16 units while replacements count bytes. In both rows that replace x at
    // unit 12, the unit is the same but the byte is not: "é€" takes 2 units and 5 bytes, so x is
    // at byte 15, and "😀" takes 2 units and 4 bytes, so x is at byte 14.
    struct Case {
        const char* label;
        std::string text;
        json edits;
        EditProblem problem;
        std::string after;  // when not refused
    } cases[] = {
        {"a replacement within a line", "func f() {}\n", json::array({edit(0, 5, 0, 6, "g")}), EditProblem::kNone,
         "func g() {}\n"},
        // "é" is 2 bytes and 1 unit, "€" 3 bytes and 1 unit, "😀" 4 bytes and 2 units.
        {"after a 2-byte and a 3-byte character", "s := \"é€\" + x\n", json::array({edit(0, 12, 0, 13, "y")}),
         EditProblem::kNone, "s := \"é€\" + y\n"},
        {"after a 4-byte character (two units)", "s := \"😀\" + x\n", json::array({edit(0, 12, 0, 13, "y")}),
         EditProblem::kNone, "s := \"😀\" + y\n"},
        {"the 4-byte character itself replaced", "a😀b\n", json::array({edit(0, 1, 0, 3, "é")}), EditProblem::kNone,
         "aéb\n"},
        {"CR LF: the end of a line is before its CR", "a := 1\r\nb := 2\r\n", json::array({edit(0, 6, 0, 6, " // one")}),
         EditProblem::kNone, "a := 1 // one\r\nb := 2\r\n"},
        {"CR LF: a whole line removed", "a\r\nb\r\nc\r\n", json::array({edit(1, 0, 2, 0, "")}), EditProblem::kNone,
         "a\r\nc\r\n"},
        {"an insertion at the text's end", "package p", json::array({edit(0, 9, 0, 9, "\n")}), EditProblem::kNone,
         "package p\n"},
        {"a position past the last line is the end", "x\n", json::array({edit(5, 0, 5, 0, "y\n")}), EditProblem::kNone,
         "x\ny\n"},
        {"edits given last first are placed by position", "a b c\n",
         json::array({edit(0, 4, 0, 5, "C"), edit(0, 0, 0, 1, "A"), edit(0, 2, 0, 3, "B")}), EditProblem::kNone,
         "A B C\n"},
        {"touching edits", "abcd\n", json::array({edit(0, 0, 0, 2, "X"), edit(0, 2, 0, 4, "Y")}), EditProblem::kNone,
         "XY\n"},
        {"two insertions at one place keep their order", "()\n",
         json::array({edit(0, 1, 0, 1, "a"), edit(0, 1, 0, 1, "b")}), EditProblem::kNone, "(ab)\n"},
        {"an insertion where a replacement starts goes first", "old\n",
         json::array({edit(0, 0, 0, 3, "new"), edit(0, 0, 0, 0, ">")}), EditProblem::kNone, ">new\n"},
        {"lines inserted and removed over several lines", "import \"os\"\n\nfunc main() {\n}\n",
         json::array({edit(0, 0, 2, 0, ""), edit(3, 0, 3, 0, "\tprintln()\n")}), EditProblem::kNone,
         "func main() {\n\tprintln()\n}\n"},
        {"no edits: the text as it was", "x\n", json::array(), EditProblem::kNone, "x\n"},
        {"overlapping edits", "abcdef\n", json::array({edit(0, 0, 0, 3, "X"), edit(0, 2, 0, 4, "Y")}),
         EditProblem::kOverlapping, ""},
        {"one edit inside another", "abcdef\n", json::array({edit(0, 0, 0, 6, "X"), edit(0, 2, 0, 3, "Y")}),
         EditProblem::kOverlapping, ""},
        {"the same range twice", "abc\n", json::array({edit(0, 0, 0, 2, "X"), edit(0, 0, 0, 2, "Y")}),
         EditProblem::kOverlapping, ""},
        {"overlapping only in bytes: both halves of one 4-byte character", "😀\n",
         json::array({edit(0, 0, 0, 2, "X"), edit(0, 1, 0, 2, "Y")}), EditProblem::kOverlapping, ""},
        {"a range that ends before it starts", "abc\n", json::array({edit(0, 2, 0, 1, "X")}), EditProblem::kMalformed,
         ""},
    };
    // Edits may touch but not share text. Insertions are empty ranges, so two at one place are
    // allowed and keep their given order, and one at the start of a replacement goes before it
    // even when listed after it. The same non-empty range given twice is an overlap.
    for (const Case& c : cases) {
        // Version 3 is arbitrary here, since this form of edit carries no version to compare it
        // with.
        const Result result = run(changes(kA, c.edits), {{kA, openAt(3, c.text)}});
        EXPECT_EQ(result.problem, c.problem) << c.label;
        if (c.problem == EditProblem::kNone) {
            const auto found = result.after.find(kA);
            // An empty list of edits may leave the document out of the plan or plan it with no
            // replacements. Both are accepted: a missing entry counts as the text unchanged.
            EXPECT_EQ(found == result.after.end() ? c.text : found->second, c.after) << c.label;
        } else {
            EXPECT_TRUE(result.after.empty()) << c.label;
        }
    }
}

TEST(WorkspaceEditTest, VersionsAndFileOperationsDecideForTheWholeEdit) {
    const std::string text = "package p\n";
    // Unit 8 is the "p" after the blank, so this turns "package p" into "package q". The cases
    // that succeed share it, which lets the loop below expect one text for every planned document.
    const json rename = json::array({edit(0, 8, 0, 9, "q")});
    struct Case {
        const char* label;
        json workspaceEdit;
        std::map<std::string, ServerText> server;
        // One bad part refuses the whole edit: a stale, overlapping or file-creating second entry
        // leaves the good first one unplanned as well. An empty object is a valid edit that plans
        // nothing, whereas an array in its place is malformed.
        EditProblem problem;
        size_t documents;  // planned, when not refused
    } cases[] = {
        {"the version last sent", {{"documentChanges", {documentEdit(kA, 4, rename)}}}, {{kA, openAt(4, text)}},
         EditProblem::kNone, 1},
        {"an older version", {{"documentChanges", {documentEdit(kA, 3, rename)}}}, {{kA, openAt(4, text)}},
         EditProblem::kStale, 0},
        {"the right version, but the editor's text changed since it was sent",
         {{"documentChanges", {documentEdit(kA, 4, rename)}}}, {{kA, ServerText{true, 4, true, text}}},
         EditProblem::kStale, 0},
        {"changes without versions, the text changed since", changes(kA, rename), {{kA, ServerText{true, 4, true, text}}},
         EditProblem::kStale, 0},
        {"a null version", {{"documentChanges", {documentEdit(kA, nullptr, rename)}}}, {{kA, openAt(4, text)}},
         EditProblem::kNone, 1},
        {"a file not sent, version 0: the server read it from disk",
         {{"documentChanges", {documentEdit(kA, 4, rename), documentEdit(kB, 0, rename)}}},
         {{kA, openAt(4, text)}, {kB, ServerText{false, 0, false, text}}}, EditProblem::kNone, 2},
        {"a stale second document refuses the first too",
         {{"documentChanges", {documentEdit(kA, 4, rename), documentEdit(kB, 1, rename)}}},
         {{kA, openAt(4, text)}, {kB, openAt(2, text)}}, EditProblem::kStale, 0},
        {"overlapping edits in the second document refuse the first too",
         {{"changes", {{kA, rename}, {kB, json::array({edit(0, 0, 0, 4, "x"), edit(0, 3, 0, 5, "y")})}}}},
         {{kA, openAt(4, text)}, {kB, openAt(2, text)}}, EditProblem::kOverlapping, 0},
        {"a file created",
         {{"documentChanges", {documentEdit(kA, 4, rename), {{"kind", "create"}, {"uri", kB}}}}},
         {{kA, openAt(4, text)}}, EditProblem::kFileOperation, 0},
        {"a file renamed", {{"documentChanges", {{{"kind", "rename"}, {"oldUri", kA}, {"newUri", kB}}}}},
         {{kA, openAt(4, text)}}, EditProblem::kFileOperation, 0},
        {"a file deleted", {{"documentChanges", {{{"kind", "delete"}, {"uri", kA}}}}}, {{kA, openAt(4, text)}},
         EditProblem::kFileOperation, 0},
        {"a document whose text cannot be had", changes(kB, rename), {{kA, openAt(4, text)}}, EditProblem::kUnavailable,
         0},
        {"one document twice", {{"documentChanges", {documentEdit(kA, 4, rename), documentEdit(kA, 4, rename)}}},
         {{kA, openAt(4, text)}}, EditProblem::kMalformed, 0},
        {"an edit with no range", changes(kA, json::array({{{"newText", "x"}}})), {{kA, openAt(4, text)}},
         EditProblem::kMalformed, 0},
        {"a negative position",
         json::parse(R"({"changes":{"file:///C:/w/a.go":[{"range":{"start":{"line":-1,"character":0},"end":{"line":0,"character":1}},"newText":"x"}]}})"),
         {{kA, openAt(4, text)}}, EditProblem::kMalformed, 0},
        {"not an object", json::array(), {{kA, openAt(4, text)}}, EditProblem::kMalformed, 0},
        {"an edit of nothing", json::object(), {{kA, openAt(4, text)}}, EditProblem::kNone, 0},
    };
    for (const Case& c : cases) {
        const Result result = run(c.workspaceEdit, c.server);
        EXPECT_EQ(result.problem, c.problem) << c.label;
        // The count catches what the text comparison cannot: with nothing planned, the loop over
        // the texts below has nothing to check and would pass.
        EXPECT_EQ(result.after.size(), c.documents) << c.label;
        for (const auto& [uri, after] : result.after) EXPECT_EQ(after, "package q\n") << c.label << " " << uri;
    }
}

TEST(WorkspaceEditTest, PlacesOfTheReplacementsInTheTextAfter) {
    // "name" renamed "longerName" three times, across lines that the edits also add and remove.
    const std::string text = "a := name\r\nb := name + name\n\n😀name\n";
    const json edits = json::array({edit(0, 5, 0, 9, "longerName"), edit(1, 5, 1, 9, "x\ny"), edit(1, 12, 1, 16, "z"),
                                    edit(3, 2, 3, 6, "n")});
    std::vector<DocumentEdits> documents;
    // Has to stop the test on failure, since documents[0] is read next and would not exist.
    ASSERT_EQ(readWorkspaceEdit(changes(kA, edits), documents), EditProblem::kNone);
    std::vector<ByteReplacement> placed;
    ASSERT_EQ(placeEdits(text, documents[0].edits, placed), EditProblem::kNone);
    EXPECT_EQ(applyReplacements(text, placed), "a := longerName\r\nb := x\ny + z\n\n😀n\n");
    const std::vector<TextPlace> expected = {{1, 6}, {2, 6}, {3, 5}, {5, 5}};
    EXPECT_EQ(placesAfter(text, placed), expected);
}

}  // namespace
