// The navigation commands through the DLL with the fake gopls: go to implementation and type
// definition (one place opens, several are listed), callers and callees (the call hierarchy
// prepared, then its calls), list problems (every file gopls published for, sorted); positions in
// UTF-16, stale answers dropped, nothing during a go command or with gocode alone.

#include "EditScript.h"
#include "GoplsFixture.h"

#include <thread>

namespace {

using nlohmann::json;

// The command numbers here and on the next line are what the tests pass to runCommand. They are
// written out by hand, so they have to be kept in step with the plugin's own numbering.
constexpr int kGoTest = 1;
constexpr int kGoToImplementation = 28, kGoToTypeDefinition = 29, kShowCallers = 30, kShowCallees = 31, kListProblems = 32;
// Upper limit in milliseconds for the waits on a condition. pumpUntil gets it next to a predicate,
// so a passing test goes on as soon as the predicate holds, and only a failing one uses up the
// whole time.
constexpr DWORD kBound = 20000;

// Before the name on its line: "é" (two bytes, one UTF-16 unit) and an emoji (four bytes, two
// units). greet starts at byte 16 of line 3, UTF-16 unit 13.
const std::string kMain =
    "package main\n"
    "\n"
    "func main() {\n"
    "\tx := \"\xC3\xA9\xF0\x9F\x98\x80\"; greet(x)\n"
    "}\n";
// Byte offset of the call, taken from the text so that it follows edits to kMain. It must stay
// below kMain, since constants of one source file are initialized in the order they are written.
const size_t kGreetInMain = kMain.find("greet");
const std::string kHelper = "package main\n\nfunc greet(s string) { println(s) }\n";
const std::string kShapes = "package main\n\ntype square struct{}\n\nfunc (square) greet(s string) {}\n";

// Fixture that steers the fake gopls through two JSON files: one maps a method to its answer, the
// other lists the diagnostics to publish. Tests rewrite both files while the server runs, and so
// rely on the new content being used for the next request or publication.
class NavigationTest : public GoplsTest {
protected:
    // The base SetUp comes first because the paths are built on work. The environment is set
    // before any test starts the editor, and both files begin neutral: no scripted answers and
    // nothing published. helper.go and shapes.go go to disk only, while main.go is written by the
    // tests that open it.
    void SetUp() override {
        GoplsTest::SetUp();
        editsPath = work + L"\\edits.json";
        diagnosticsPath = work + L"\\diagnostics.json";
        env.set(L"KELTO_FAKE_LSP_EDITS", editsPath);
        env.set(L"KELTO_FAKE_LSP_DIAGNOSTICS", diagnosticsPath);
        script(json::object());
        publish(json::array());
        ASSERT_TRUE(makeDirectories(work + L"\\src\\hello"));
        ASSERT_TRUE(writeFileBytes(pathOf(L"helper.go"), kHelper));
        ASSERT_TRUE(writeFileBytes(pathOf(L"shapes.go"), kShapes));
    }
    // Replaces the whole file, so answers from an earlier call are gone unless they are given
    // again. Keys are method names, except answerDelayMs, which maps a method to the delay of its
    // answer. A failed ASSERT in here leaves only this helper, not the test that called it.
    void script(const json& answers) { ASSERT_TRUE(writeFileBytes(editsPath, answers.dump())); }
    // Takes one entry per file, with its uri and its list of diagnostics. The uri "$DOC" is used
    // for the open main.go, the other files are named by uriOf.
    void publish(const json& published) { ASSERT_TRUE(writeFileBytes(diagnosticsPath, published.dump())); }

    std::wstring pathOf(const std::wstring& name) const { return work + L"\\src\\hello\\" + name; }
    std::string uriOf(const std::wstring& name) const {
        std::string uri = "file:///";
        for (char c : narrow(pathOf(name))) uri += c == '\\' ? '/' : c;
        return uri;
    }
    json location(const std::wstring& name, const json& where) const { return {{"uri", uriOf(name)}, {"range", where}}; }
    json item(const std::string& name, const std::wstring& file, size_t line, size_t character) const {
        return {{"name", name}, {"kind", 12}, {"uri", uriOf(file)}, {"range", range(line, 0, line + 1, 0)},
                {"selectionRange", range(line, character, line, character + name.size())}};
    }
    // The editor started with main.go open, sent to gopls, the caret in "greet".
    int startWithMain() {
        // Scripts and diagnostics that matter from the first moment have to be written before this
        // call, since opening the document already sets gopls to work. The checks are EXPECT
        // because ASSERT cannot be used in a function that returns a value.
        startEditor();
        EXPECT_TRUE(writeFileBytes(pathOf(L"main.go"), kMain));
        const int main = editor.addDocument(pathOf(L"main.go"), kMain, static_cast<intptr_t>(kGreetInMain + 1));
        editor.activate(main);
        // Waits until the document has been sent, so that a command run next finds gopls knowing
        // the text. The count of exactly one fits a fresh log with a single document opened.
        EXPECT_TRUE(editor.pumpUntil([&] { return sent("textDocument/didOpen").size() == 1; }, kBound));
        return main;
    }
    // Counts the log lines that begin with "answered"; rfind with position 0 compares only the
    // start of the line. Tests compare the count before and after to learn that a delayed answer
    // has left the server.
    size_t answeredCount() const {
        size_t n = 0;
        for (const std::string& line : lspLog()) n += line.rfind("answered", 0) == 0 ? 1 : 0;
        return n;
    }
    // Matches the whole line, unlike answeredCount, and counts one for each file's publication:
    // three files published at opening give 3.
    size_t publishedCount() const {
        size_t n = 0;
        for (const std::string& line : lspLog()) n += line == "published" ? 1 : 0;
        return n;
    }
    // The predicate is never true, so the full time passes while messages are still pumped. It is
    // used before checking that something did not happen, to give a late effect the chance to
    // show.
    void settle(DWORD ms = 300) { editor.pumpUntil([] { return false; }, ms); }
    // Also read right after statusFields.clear(), where a field not yet set has to count as empty
    // text.
    std::wstring status() { return editor.statusFields[0]; }

    // A double-click on the line opens this file with the caret at this byte.
    void expectLineLeadsTo(LRESULT line, const std::wstring& path, size_t caret) {
        editor.clearLog();
        doubleClick(line);
        // ASSERT rather than EXPECT, because the next line indexes the first message.
        ASSERT_EQ(editor.messages(NPPM_DOOPEN).size(), 1u);
        EXPECT_EQ(editor.messages(NPPM_DOOPEN)[0].text, path);
        EXPECT_EQ(editor.current().path, path);
        EXPECT_EQ(editor.current().caret, static_cast<intptr_t>(caret));
    }

    std::wstring editsPath;
    std::wstring diagnosticsPath;
};

// The line of main.go with the call, as the lists show it: greet at byte column 17.
const std::wstring kMainLine = L"src\\hello\\main.go:4:17: x := \"\u00E9\U0001F600\"; greet(x)";

TEST_F(NavigationTest, EachRequestAsksAtTheCaretInUtf16AndAnEmptyAnswerSaysSo) {
    startWithMain();
    // Callers and callees share their first request, prepareCallHierarchy, so only the status text
    // tells the two cases apart.
    const struct {
        const char* label;
        int command;
        const char* method;
        const wchar_t* status;
    } cases[] = {
        {"implementation", kGoToImplementation, "textDocument/implementation", L"Kelto: 0 implementations of greet"},
        {"type definition", kGoToTypeDefinition, "textDocument/typeDefinition", L"Kelto: 0 type definitions of greet"},
        {"callers", kShowCallers, "textDocument/prepareCallHierarchy", L"Kelto: 0 callers of greet"},
        {"callees", kShowCallees, "textDocument/prepareCallHierarchy", L"Kelto: 0 callees of greet"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Emptied for each case, otherwise the previous command's text would end the wait below at
        // once.
        editor.statusFields.clear();
        // The callees case finds the callers' prepare request already in the log, so the check is
        // for one more than before, not for one in all.
        const size_t asked = sent(c.method).size();
        editor.runCommand(c.command);  // every answer is null
        ASSERT_TRUE(editor.pumpUntil([&] { return !status().empty(); }, kBound));
        const std::vector<json> requests = sent(c.method);
        ASSERT_EQ(requests.size(), asked + 1);
        EXPECT_EQ(requests.back()["params"]["textDocument"]["uri"], uriOf(L"main.go"));
        // The caret is one byte into greet, at byte 17 of its line. The two-byte "é" takes one
        // unit and the four-byte emoji two, so the position is 17 - 1 - 2 = 14.
        EXPECT_EQ(requests.back()["params"]["position"], json({{"line", 3}, {"character", 14}}));
        EXPECT_EQ(status(), c.status);
        EXPECT_FALSE(editor.outputShown());
        EXPECT_EQ(editor.count(NPPM_DOOPEN), 0);
    }
    EXPECT_TRUE(sent("callHierarchy/incomingCalls").empty()) << "nothing prepared, nothing asked";
    EXPECT_TRUE(sent("callHierarchy/outgoingCalls").empty());
}

TEST_F(NavigationTest, OnePlaceOpensIt) {
    startWithMain();
    // A Location list for implementations, a LocationLink for the type, as gopls answers them.
    const struct {
        const char* label;
        int command;
        const char* method;
        json answer;
        std::wstring path;
        size_t caret;
    } cases[] = {
        {"an implementation, in a file not open", kGoToImplementation, "textDocument/implementation",
         json::array({location(L"shapes.go", range(4, 14, 4, 19))}), pathOf(L"shapes.go"), kShapes.find("greet")},
        {"a type definition, a link", kGoToTypeDefinition, "textDocument/typeDefinition",
         json::array({{{"targetUri", uriOf(L"shapes.go")}, {"targetRange", range(2, 0, 2, 20)},
                       {"targetSelectionRange", range(2, 5, 2, 11)}}}),
         pathOf(L"shapes.go"), kShapes.find("square")},
        {"back in the document, after the emoji", kGoToImplementation, "textDocument/implementation",
         json::array({location(L"main.go", range(3, 13, 3, 18))}), pathOf(L"main.go"), kGreetInMain},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // The case before may have left shapes.go in front. Index 0 is main.go, the first document
        // added, and the caret goes back into greet because the command asks about the name there.
        editor.activate(0);
        editor.current().caret = static_cast<intptr_t>(kGreetInMain + 1);
        script({{c.method, c.answer}});
        editor.clearLog();
        editor.runCommand(c.command);
        // Both conditions are needed: in the last case main.go is current from the start, so the
        // path alone would hold before the answer came. The jump is then seen as the caret going
        // from the second byte of greet to its first.
        ASSERT_TRUE(editor.pumpUntil([&] { return editor.current().path == c.path && editor.count(SCI_GOTOPOS) > 0; }, kBound));
        EXPECT_EQ(editor.current().caret, static_cast<intptr_t>(c.caret));
        EXPECT_FALSE(editor.outputShown()) << "one place is opened, not listed";
    }
}

TEST_F(NavigationTest, SeveralPlacesAreListedUnderTheirCountAndLeadThere) {
    // shapes.go stands before main.go on purpose: the expected list keeps the order of the answer,
    // while sorting by path would turn it round.
    const json places = json::array({location(L"shapes.go", range(4, 14, 4, 19)), location(L"main.go", range(3, 13, 3, 18))});
    script({{"textDocument/implementation", places}, {"textDocument/typeDefinition", places}});
    startWithMain();
    const struct {
        int command;
        const wchar_t* heading;
    } cases[] = {{kGoToImplementation, L"2 implementations of greet"}, {kGoToTypeDefinition, L"2 type definitions of greet"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.heading);
        // The double-clicks of the previous round end in another state than they began, so
        // document and caret are set again for each command.
        editor.activate(0);
        editor.current().caret = static_cast<intptr_t>(kGreetInMain + 1);
        editor.clearLog();
        editor.runCommand(c.command);
        ASSERT_TRUE(editor.pumpUntil([&] { return editor.outputShown(); }, kBound));
        // The list shows lines and columns counted from 1, and columns in bytes. Position 4, 14 in
        // shapes.go becomes 5:15, while 3, 13 in main.go becomes 4:17, since unit 13 there is byte
        // 16.
        EXPECT_EQ(editor.outputText(), std::wstring(c.heading) + L"\r\n"
                                       L"src\\hello\\shapes.go:5:15: func (square) greet(s string) {}\r\n" +
                                           kMainLine + L"\r\n");
        EXPECT_EQ(editor.count(NPPM_DOOPEN), 0);
        expectLineLeadsTo(1, pathOf(L"shapes.go"), kShapes.find("greet"));
        expectLineLeadsTo(2, pathOf(L"main.go"), kGreetInMain);
    }
}

TEST_F(NavigationTest, CallersAndCalleesArePreparedThenListedOneLineACallSite) {
    // Kept as a value because it is both the scripted answer and what the follow-up requests must
    // carry back unchanged.
    const json prepared = item("greet", L"helper.go", 2, 5);
    // Each entry of fromRanges becomes a line of its own. main has two and the method in shapes.go
    // one, so the heading says 3 callers although only two functions call.
    script({
        {"textDocument/prepareCallHierarchy", json::array({prepared})},
        // Two calls from main (one line each), one from a method in another file.
        {"callHierarchy/incomingCalls", json::array({
             {{"from", item("main", L"main.go", 2, 5)}, {"fromRanges", json::array({range(3, 13, 3, 18), range(4, 0, 4, 1)})}},
             {{"from", item("greet", L"shapes.go", 4, 14)}, {"fromRanges", json::array({range(4, 30, 4, 31)})}},
         })},
        // The callee's sites are in the prepared item's file: the call of println in greet.
        {"callHierarchy/outgoingCalls", json::array({
             {{"to", {{"name", "println"}, {"kind", 12}, {"uri", "file:///C:/Go/src/builtin/builtin.go"},
                      {"range", range(1, 0, 1, 9)}, {"selectionRange", range(1, 5, 1, 12)}}},
              {"fromRanges", json::array({range(2, 23, 2, 30)})}},
         })},
    });
    startWithMain();
    editor.runCommand(kShowCallers);
    ASSERT_TRUE(editor.pumpUntil([&] { return editor.outputShown(); }, kBound));
    ASSERT_EQ(sent("textDocument/prepareCallHierarchy").size(), 1u);
    ASSERT_EQ(sent("callHierarchy/incomingCalls").size(), 1u);
    EXPECT_EQ(sent("callHierarchy/incomingCalls")[0]["params"]["item"], prepared) << "the item handed back as it came";
    EXPECT_TRUE(sent("callHierarchy/outgoingCalls").empty());
    EXPECT_EQ(editor.outputText(), L"3 callers of greet\r\n" + kMainLine + L"\r\n"
                                   L"src\\hello\\main.go:5:1: }\r\n"
                                   L"src\\hello\\shapes.go:5:31: func (square) greet(s string) {}\r\n");
    expectLineLeadsTo(3, pathOf(L"shapes.go"), kShapes.rfind("{}"));

    // The double-click has moved to shapes.go, so main.go and the caret in greet are restored
    // before the next command.
    editor.activate(0);
    editor.current().caret = static_cast<intptr_t>(kGreetInMain + 1);
    editor.clearLog();
    editor.runCommand(kShowCallees);
    // The wait looks at the text rather than at the window being shown, so that the callers' list
    // from the first half cannot be taken for the new one.
    ASSERT_TRUE(editor.pumpUntil([&] { return editor.outputText().rfind(L"1 callee", 0) == 0; }, kBound));
    ASSERT_EQ(sent("callHierarchy/outgoingCalls").size(), 1u);
    EXPECT_EQ(sent("callHierarchy/outgoingCalls")[0]["params"]["item"], prepared);
    // The place is the call inside greet, position 2, 23 in helper.go shown as 3:24, not the
    // declaration of println in builtin.go that the answer names as its target.
    EXPECT_EQ(editor.outputText(), L"1 callee of greet\r\nsrc\\hello\\helper.go:3:24: func greet(s string) { println(s) }\r\n");
    expectLineLeadsTo(1, pathOf(L"helper.go"), kHelper.find("println"));
}

TEST_F(NavigationTest, AnAnswerToACaretThatMovedOrATextThatChangedIsDropped) {
    const json places = json::array({location(L"shapes.go", range(4, 14, 4, 19)), location(L"main.go", range(3, 13, 3, 18))});
    const json calls = json::array({{{"from", item("main", L"main.go", 2, 5)}, {"fromRanges", json::array({range(3, 13, 3, 18)})}}});
    const int main = startWithMain();
    const struct {
        const char* label;
        int command;
        const char* delayed;  // the request whose answer comes late
        bool edit;            // the text changes meanwhile; else the caret moves
    } cases[] = {
        {"implementations, the caret moved", kGoToImplementation, "textDocument/implementation", false},
        {"implementations, the text changed", kGoToImplementation, "textDocument/implementation", true},
        {"type definition, the caret moved", kGoToTypeDefinition, "textDocument/typeDefinition", false},
        {"callers, the caret moved before the item came", kShowCallers, "textDocument/prepareCallHierarchy", false},
        {"callers, the text changed before the calls came", kShowCallers, "callHierarchy/incomingCalls", true},
        {"callees, the caret moved before the calls came", kShowCallees, "callHierarchy/outgoingCalls", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // The file is written anew each round because only the delayed method differs. The other
        // answers come without a delay, so for a late incomingCalls or outgoingCalls the prepare
        // step is already over.
        script({{"textDocument/implementation", places},
                {"textDocument/typeDefinition", places},
                {"textDocument/prepareCallHierarchy", json::array({item("greet", L"helper.go", 2, 5)})},
                {"callHierarchy/incomingCalls", calls},
                {"callHierarchy/outgoingCalls", calls},
                {"answerDelayMs", {{c.delayed, 1500}}}});  // long enough for the change to come first
        // Takes back the newline a previous round may have inserted and puts the caret where it
        // was; the settle that follows lets the effects of this reset pass before the command
        // runs.
        editor.document(main).text = kMain;
        editor.activate(main);
        editor.current().caret = static_cast<intptr_t>(kGreetInMain + 1);
        settle();
        editor.statusFields.clear();
        editor.clearLog();
        const size_t delayedAsked = sent(c.delayed).size();
        editor.runCommand(c.command);
        // The change must come after the request is out, otherwise the command would simply ask
        // about the new state. The count is relative because several cases delay the same method.
        ASSERT_TRUE(editor.pumpUntil([&] { return sent(c.delayed).size() == delayedAsked + 1; }, kBound));
        // Taken while the delayed answer is still about 1500 ms away, so the next increase is that
        // answer.
        const size_t answered = answeredCount();
        if (c.edit) {
            // The newline goes in before the last byte of the text, behind the caret, so the place
            // asked about is the same and only the change of text can make the answer stale.
            editor.edit(kMain.size() - 1, 0, "\n");
        } else {
            // One byte further is still inside greet: the same name under the caret is not enough
            // to keep the answer.
            editor.current().caret = static_cast<intptr_t>(kGreetInMain + 2);
        }
        ASSERT_TRUE(editor.pumpUntil([&] { return answeredCount() > answered; }, kBound));
        // The log shows that the server has answered, not that the plugin has handled it, so there
        // is more pumping before the checks that nothing appeared.
        settle(500);
        EXPECT_FALSE(editor.outputShown());
        EXPECT_EQ(editor.count(NPPM_DOOPEN), 0);
        EXPECT_TRUE(editor.statusFields.empty() || status().empty()) << narrow(status());
    }
}

TEST_F(NavigationTest, ProblemsOfEveryFileAreListedErrorsFirstThenByFileAndLine) {
    // Severities run from 1 to 4 and show up in the list as error, warning, information and hint.
    const auto diagnostic = [](const json& where, int severity, const std::string& message) {
        return json{{"range", where}, {"severity", severity}, {"message", message}, {"source", "compiler"}};
    };
    // main.go is open; helper.go and shapes.go never are.
    publish(json::array({
        {{"uri", "$DOC"}, {"diagnostics", json::array({
             diagnostic(range(3, 13, 3, 18), 2, "greet is deprecated"),
             diagnostic(range(4, 0, 4, 1), 1, "missing return"),
             diagnostic(range(2, 5, 2, 9), 3, "main is the entry point"),
         })}},
        {{"uri", uriOf(L"shapes.go")}, {"diagnostics", json::array({
             diagnostic(range(4, 14, 4, 19), 1, "greet redeclared"),
             diagnostic(range(2, 5, 2, 11), 4, "square could be unexported"),
         })}},
        {{"uri", uriOf(L"helper.go")}, {"diagnostics", json::array({
             diagnostic(range(2, 31, 2, 32), 1, "undefined: s"),
             diagnostic(range(2, 23, 2, 30), 2, "println is for debugging"),
         })}},
    }));
    startWithMain();
    // One publication for each of the three files. The settle after it gives the plugin time to
    // take in the last one.
    ASSERT_TRUE(editor.pumpUntil([&] { return publishedCount() == 3; }, kBound));
    settle(500);
    editor.runCommand(kListProblems);
    // Checked without pumping in between, so the list has to be built inside the command from what
    // was already published.
    ASSERT_TRUE(editor.outputShown()) << "listed at once: nothing is asked";
    // Severity decides first, then the path: helper.go, main.go, shapes.go among the errors,
    // whatever the order of publication. The heading counts errors and warnings only, so seven
    // lines follow a heading that adds up to five.
    EXPECT_EQ(editor.outputText(), L"3 errors, 2 warnings\r\n"
                                   L"src\\hello\\helper.go:3:32: error: undefined: s\r\n"
                                   L"src\\hello\\main.go:5:1: error: missing return\r\n"
                                   L"src\\hello\\shapes.go:5:15: error: greet redeclared\r\n"
                                   L"src\\hello\\helper.go:3:24: warning: println is for debugging\r\n"
                                   L"src\\hello\\main.go:4:17: warning: greet is deprecated\r\n"
                                   L"src\\hello\\main.go:3:6: information: main is the entry point\r\n"
                                   L"src\\hello\\shapes.go:3:6: hint: square could be unexported\r\n");
    expectLineLeadsTo(3, pathOf(L"shapes.go"), kShapes.find("greet"));

    // A file gopls publishes an empty list for has no problems left; the others stand.
    publish(json::array({{{"uri", uriOf(L"shapes.go")}, {"diagnostics", json::array()}}}));
    // The double-click above made shapes.go current, and the edit must go to main.go, the document
    // that gopls has open.
    editor.activate(0);
    const size_t published = publishedCount();
    // The edit is what makes gopls publish again. It appends at the very end of the text, so the
    // positions of main.go's problems stay valid.
    editor.edit(kMain.size(), 0, "\n");
    ASSERT_TRUE(editor.pumpUntil([&] { return publishedCount() > published; }, kBound));
    settle(500);
    editor.runCommand(kListProblems);
    // shapes.go loses its error and its hint, which takes the errors from 3 to 2. helper.go and
    // main.go were not in the second publication and keep theirs.
    EXPECT_EQ(editor.outputText(), L"2 errors, 2 warnings\r\n"
                                   L"src\\hello\\helper.go:3:32: error: undefined: s\r\n"
                                   L"src\\hello\\main.go:5:1: error: missing return\r\n"
                                   L"src\\hello\\helper.go:3:24: warning: println is for debugging\r\n"
                                   L"src\\hello\\main.go:4:17: warning: greet is deprecated\r\n"
                                   L"src\\hello\\main.go:3:6: information: main is the entry point\r\n");
}

// A window of the editor's thread that runs each navigation command when it is sent a message:
// a message sent from another thread is handled inside the go command's wait, as the editor's
// menu would be if its wait let it.
StandInEditor* commandsEditor = nullptr;
// File-level like commandsEditor, because a window procedure is a plain function and cannot
// capture the test's variables. It is written and read on the editor's thread only, so it needs no
// lock.
bool commandsRan = false;
// Messages other than WM_APP go to DefWindowProcW, which window creation depends on: a zero
// returned for WM_NCCREATE would make CreateWindowExW fail.
LRESULT CALLBACK runNavigationCommands(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message != WM_APP) return DefWindowProcW(window, message, wParam, lParam);
    for (const int command : {kGoToImplementation, kGoToTypeDefinition, kShowCallers, kShowCallees, kListProblems}) {
        commandsEditor->runCommand(command);
    }
    commandsRan = true;
    return 0;
}

TEST_F(NavigationTest, NothingIsAskedOrShownDuringAGoCommand) {
    env.set(L"GOBIN", fixturesDirectory() + L"\\gobin");  // the fake go.exe
    // Sets the timeline: the implementations are answered after 400 ms, the other commands arrive
    // at about 800 ms, and the go command lasts about 3000 ms, so both fall within it.
    env.set(L"KELTO_FAKE_SLEEP_MS", L"3000");
    const json places = json::array({location(L"shapes.go", range(4, 14, 4, 19)), location(L"main.go", range(3, 13, 3, 18))});
    script({{"textDocument/implementation", places}, {"answerDelayMs", {{"textDocument/implementation", 400}}}});
    publish(json::array({{{"uri", "$DOC"}, {"diagnostics", json::array({{{"range", range(4, 0, 4, 1)}, {"message", "x"}}})}}}));
    startWithMain();
    // Waits until a problem has been published, so that the list command run later has something
    // it could show.
    ASSERT_TRUE(editor.pumpUntil([&] { return logged("published"); }, kBound));

    // Asked before the command, answered while it runs: dropped.
    const size_t answered = answeredCount();
    // Nothing is pumped between this and the go command, so the answer, 400 ms away, meets the
    // plugin while that command is running.
    editor.runCommand(kGoToImplementation);
    // Asked while it runs (the timer fires in its wait): refused.
    commandsEditor = &editor;
    // Reset here because the flag outlives a test, and a repeated run would otherwise start with
    // it set.
    commandsRan = false;
    WNDCLASSW windowClass = {};
    windowClass.lpfnWndProc = runNavigationCommands;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = L"KeltoNavigationCommands";
    RegisterClassW(&windowClass);  // already registered by an earlier run: the same class
    // A message-only window belongs to the thread that creates it, here the editor's. Its
    // procedure therefore runs on that thread, and only when the thread handles sent messages.
    const HWND runner = CreateWindowExW(0, windowClass.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                        windowClass.hInstance, nullptr);
    // Must come before the thread is started: an ASSERT that left the test with an unjoined
    // std::thread would end the whole process. For the same reason only EXPECT is used after it.
    ASSERT_NE(runner, nullptr);
    std::thread menu([runner] {
        Sleep(800);
        DWORD_PTR result = 0;  // a bound, so that a command that ended first cannot leave the test hanging
        SendMessageTimeoutW(runner, WM_APP, 0, 0, SMTO_NORMAL, 10000, &result);
    });
    editor.runCommand(kGoTest);  // returns when the fake go.exe has ended
    // Joined before the window is destroyed, since the thread may still be sending to it.
    menu.join();
    DestroyWindow(runner);
    EXPECT_TRUE(commandsRan) << "the commands were run during the go command";
    // Proves that the answer did arrive, so its absence from the output means it was dropped and
    // not merely late.
    EXPECT_GT(answeredCount(), answered) << "the implementations came during the command";
    // Longer than the 400 ms delay, so a request wrongly sent during the command would also have
    // had its answer by now.
    settle(700);
    EXPECT_EQ(sent("textDocument/implementation").size(), 1u) << "only the one asked before";
    EXPECT_TRUE(sent("textDocument/typeDefinition").empty());
    EXPECT_TRUE(sent("textDocument/prepareCallHierarchy").empty());
    EXPECT_EQ(editor.outputText().find(L"implementations"), std::wstring::npos);
    EXPECT_EQ(editor.outputText().find(L"errors"), std::wstring::npos);
    EXPECT_EQ(editor.count(NPPM_DOOPEN), 0);
}

TEST_F(NavigationTest, WithGocodeAloneTheCommandsDoNothing) {
    // Set before startEditor, so that the plugin already looks for its tools on this path when it
    // starts.
    env.set(L"PATH", fixturesDirectory() + L"\\gocodebin");  // no gopls.exe anywhere
    startEditor();
    // The document is opened by hand because startWithMain waits for a didOpen, which cannot come
    // without a server.
    ASSERT_TRUE(writeFileBytes(pathOf(L"main.go"), kMain));
    editor.activate(editor.addDocument(pathOf(L"main.go"), kMain, static_cast<intptr_t>(kGreetInMain + 1)));
    editor.clearLog();
    for (const int command : {kGoToImplementation, kGoToTypeDefinition, kShowCallers, kShowCallees, kListProblems}) {
        editor.runCommand(command);
    }
    settle();
    // Checks that no server was started at all, which is stronger than finding no requests in its
    // log.
    EXPECT_TRUE(serverRuns().empty());
    EXPECT_FALSE(editor.outputShown());
    EXPECT_EQ(editor.count(NPPM_DOOPEN), 0);
    EXPECT_TRUE(editor.statusFields.empty() || status().empty());
}

}  // namespace
