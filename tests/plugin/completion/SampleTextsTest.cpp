// The sample texts through the real DLL: document, caret, typed character or menu command and
// gocode's canned answer, against what the plugin asked of the editor and where gocode was asked.

#include "CompletionFixture.h"

namespace {

// Plays a table of editing situations against one running plugin and compares what came of each. A
// row gives the text, the action, the answer gocode is to print, the messages the editor should
// then get and the offsets gocode should be asked about. The loop prepares the answer and the
// document, wipes what was recorded so far, performs the action and compares both records.
// Positions count back from the caret, so a row does not depend on the length of the text before
// its snippet.
struct Action {
    int ch;              // a typed character, or 0 for the menu command
    int command;         // kCompleteCommand or kCalltipCommand
    // Read for typed characters only; a menu command ignores it.
    bool inSecondView;
};
Action typed(char ch) { return Action{ch, 0, false}; }
Action typedInSecondView(char ch) { return Action{ch, 0, true}; }
Action menu(int command) { return Action{0, command, false}; }

// Rows fill the fields in this order and may stop before path, which is then kGoFile. An empty
// runs means gocode must not be started, an empty expected that the editor must be left alone.
struct SampleCase {
    const char* label;
    std::string document;  // the caret stands at its end
    Action action;
    // Given even where gocode must not run: the '(' row in a .GO file has an answer that would
    // make a tip, so a wrong run shows in expected as well as in runs.
    std::string answer;                 // what gocode prints
    std::vector<std::string> expected;  // what the plugin asked of the editor, in order
    // For fmt.Println( it is 1, the end of the name, where the paren stands. For x := ( it is 5:
    // of the six bytes before the caret, x is the first.
    std::vector<intptr_t> runs;         // gocode's offsets, counted back from the caret
    std::wstring path = kGoFile;
};

// Double commas part the fields: kind, name, type and, here, a fourth. The list shows the names in
// the answer's order, Println before Printf, not sorted.
const std::string kFmtAnswer =
    "func,,Println,,func(a ...any) (n int, err error),,fmt\n"
    "func,,Printf,,func(format string, a ...any) (n int, err error),,fmt\n";
const std::string kPrintlnAnswer = "func,,Println,,func(a ...interface{}) (n int, err error)\n";
// The type in kPrintlnAnswer without its leading func, which is what a tip shows.
const std::string kPrintlnTip = "(a ...interface{}) (n int, err error)";
// Eight bytes in UTF-8 but six UTF-16 units, so a length taken in one encoding does not fit the
// other.
const std::string kResume = "R\xC3\xA9sum\xC3\xA9";

// Built at the first call and kept. A tip's offset traced: in fmt.Println(x, f(y) the text from
// Println's paren to the caret is eight bytes, hence tip(8); the paren of f is already closed and
// does not count. In the window row the paren and its 1499 blanks put it 1500 bytes back, which is
// already too far.
const std::vector<SampleCase>& sampleCases() {
    static const std::vector<SampleCase> cases = {
        {"'.' after fmt: the list with prefix 0, then a call tip that finds no paren",
         kDocumentStart + "fmt.", typed('.'), kFmtAnswer,
         {save(), separator(), list(0, "Println\nPrintf"), cancel()}, {0}},
        {"menu complete after fmt.Pr: prefix 2 and no call tip",
         kDocumentStart + "fmt.Pr", menu(kCompleteCommand), kFmtAnswer,
         {save(), separator(), list(2, "Println\nPrintf")}, {0}},
        {"'(' after fmt.Println: asked at the paren, the tip placed there",
         kDocumentStart + "fmt.Println(", typed('('), kPrintlnAnswer, {cancel(), save(), tip(1, kPrintlnTip)}, {1}},
        {"')' after fmt.Println(x, f(y: the tip at Println's paren",
         kDocumentStart + "fmt.Println(x, f(y)", typed(')'), kPrintlnAnswer, {cancel(), save(), tip(8, kPrintlnTip)}, {8}},
        {"')' after f(x: the tip is cancelled and gocode not run",
         kDocumentStart + "f(x)", typed(')'), kPrintlnAnswer, {cancel()}, {}},
        {"'(' after x := : x is asked about and is a function",
         kDocumentStart + "x := (", typed('('), "var,,x,,func(int) bool\n", {cancel(), save(), tip(1, "(int) bool")}, {5}},
        {"'(' after x := : x is no function, no tip",
         kDocumentStart + "x := (", typed('('), "var,,x,,int\n", {cancel(), save()}, {5}},
        {"'(' after 'fmt.Println ': the blank passed over, the tip at the new paren",
         kDocumentStart + "fmt.Println (", typed('('), kPrintlnAnswer, {cancel(), save(), tip(1, kPrintlnTip)}, {2}},
        {"'(' after f(g: the identifier is g",
         kDocumentStart + "f(g(", typed('('), "func,,f,,func(f)\nfunc,,g,,func(g)\n", {cancel(), save(), tip(1, "(g)")}, {1}},
        {"'(' after R\xC3\xA9sum\xC3\xA9: eight bytes, matched as UTF-16",
         kDocumentStart + kResume + "(", typed('('), "func,," + kResume + ",,func() \xC3\xA9t\xC3\xA9\n",
         {cancel(), save(), tip(1, "() \xC3\xA9t\xC3\xA9")}, {1}},
        {"two Println: the one whose type begins with func",
         kDocumentStart + "fmt.Println(", typed('('), "var,,Println,,int\nfunc,,Println,,func(second)\n",
         {cancel(), save(), tip(1, "(second)")}, {1}},
        {"a type of exactly func: an empty tip",
         kDocumentStart + "fmt.Println(", typed('('), "func,,Println,,func\n", {cancel(), save(), tip(1, "")}, {1}},
        {"document '(' alone: an empty window",
         "(", typed('('), kPrintlnAnswer, {cancel()}, {}},
        {"document 'f(': position 0 lies outside the window",
         "f(", typed('('), kPrintlnAnswer, {cancel()}, {}},
        {"the unmatched paren 1500 bytes back lies outside the window",
         kDocumentStart + "fmt.Println(" + std::string(1499, ' '), menu(kCalltipCommand), kPrintlnAnswer, {cancel()}, {}},
        {"'.' inside an unfinished call: the list at the caret; the tip gives way to it, unasked",
         kDocumentStart + "fmt.Println(os.", typed('.'), kPrintlnAnswer,
         {save(), separator(), list(0, "Println"), cancel()}, {0}},
        {"a caret line of 5000 bytes: prefix 0",
         kDocumentStart + std::string(5000, 'a'), menu(kCompleteCommand), kFmtAnswer,
         {save(), separator(), list(0, "Println\nPrintf")}, {0}},
        {"a caret line answered as 4000 bytes is still read",
         std::string(4000, 'a'), menu(kCompleteCommand), kFmtAnswer,
         {save(), separator(), list(4000, "Println\nPrintf")}, {0}},
        {"a caret line answered as 4001 bytes is not",
         std::string(4001, 'a'), menu(kCompleteCommand), kFmtAnswer,
         {save(), separator(), list(0, "Println\nPrintf")}, {0}},
        {"an empty answer still shows an empty list",
         kDocumentStart + "fmt.", typed('.'), "", {save(), separator(), list(0, ""), cancel()}, {0}},
        {"an answer with no candidate still shows an empty list",
         kDocumentStart + "fmt.", typed('.'), "PANIC,,PANIC,,PANIC,,\n", {save(), separator(), list(0, ""), cancel()}, {0}},
        {"typed in the second view: the main view is read and driven",
         kDocumentStart + "fmt.", typedInSecondView('.'), kFmtAnswer,
         {save(), separator(), list(0, "Println\nPrintf"), cancel()}, {0}},
        {"a plain letter does nothing", kDocumentStart + "fmt", typed('t'), kFmtAnswer, {}, {}},
        {"'.' in a .GO file: no save, no run", kDocumentStart + "fmt.", typed('.'), kFmtAnswer, {}, {},
         L"D:\\work\\src\\hello\\main.GO"},
        {"'(' in a .GO file", kDocumentStart + "fmt.Println(", typed('('), kPrintlnAnswer, {}, {},
         L"D:\\work\\src\\hello\\main.GO"},
        {"menu complete in a .GO file", kDocumentStart + "fmt.", menu(kCompleteCommand), kFmtAnswer, {}, {},
         L"D:\\work\\src\\hello\\main.GO"},
        {"menu calltip in a .go.txt file", kDocumentStart + "fmt.Println(", menu(kCalltipCommand), kPrintlnAnswer, {}, {},
         L"D:\\work\\src\\hello\\main.go.txt"},
    };
    return cases;
}

TEST_F(CompletionTest, SampleTexts) {
    // Once for the whole table: the rows share one editor and plugin, so a row also runs with
    // whatever earlier rows left behind.
    editor.ready();
    for (const SampleCase& c : sampleCases()) {
        SCOPED_TRACE(c.label);
        // Must be in place before the action, which may start gocode.
        answer(c.answer);
        editor.addDocument(c.path, c.document);
        // After addDocument, so that what opening the document caused is not counted as the
        // action's; the rows that expect nothing depend on it.
        clear();
        if (c.action.ch != 0) {
            editor.charAdded(c.action.ch, c.action.inSecondView);
        } else {
            editor.runCommand(c.action.command);
        }
        // Counted in bytes, like the editor's positions. In a document of 100 bytes tip(1) stands
        // for position 99.
        const intptr_t caret = static_cast<intptr_t>(c.document.size());
        // Whole lists are compared, so a missing, extra or reordered message fails. A failed row
        // does not stop the later ones.
        EXPECT_EQ(actions(caret), c.expected);
        EXPECT_EQ(runOffsetsBeforeCaret(caret), c.runs);
    }
}

}  // namespace
