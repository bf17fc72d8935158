// The commands that change code through gopls, through the DLL with the fake gopls: edits applied
// through the view as one undo step per document, a file not open opened and edited and never
// saved, the server's workspace/applyEdit answered (a stale one refused), formatting before a save
// within its bound and a late answer dropped, the places a rename changed and references listed.

#include "EditScript.h"
#include "GoplsFixture.h"
#include "ModalAnswerers.h"

#include <atomic>
#include <thread>

namespace {

using nlohmann::json;

constexpr int kGoToDefinition = 7, kGoVet = 11, kFormatFile = 15, kRenameSymbol = 16, kQuickFix = 17, kFindReferences = 18;
// The longest wait in milliseconds for something that must happen. pumpUntil returns as soon as
// its condition holds, so a passing test does not spend this time.
constexpr DWORD kBound = 20000;

// "é" before the name on its line: two bytes, one UTF-16 unit.
const std::string kMain =
    "package main\n"
    "\n"
    "import \"os\"\n"
    "\n"
    "func main() {\n"
    "\tx := \"\xC3\xA9\"; greet( x )\n"
    "}\n";
const std::string kHelper = "package main\n\nfunc greet(s string) { println(s) }\n";


// Answers the rename dialog as a user would (the new name, OK), and notes when it appeared and
// where it stood.
class RenameDialogWatch {
public:
    explicit RenameDialogWatch(std::wstring newName) : newName_(std::move(newName)) {
        thread_ = std::thread([this] {
            while (!stop_) {
                const HWND dialog = findOwnWindow(L"Rename symbol");
                if (dialog != nullptr && IsWindowVisible(dialog)) {
                    GetWindowRect(dialog, &rect_);
                    seenAt_ = GetTickCount64();
                    SetDlgItemTextW(dialog, 1001, newName_.c_str());
                    PostMessageW(dialog, WM_COMMAND, IDOK, 0);
                    return;
                }
                Sleep(10);
            }
        });
    }
    ~RenameDialogWatch() { stop(); }
    void stop() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
    }
    ULONGLONG seenAt() const { return seenAt_; }  // 0: not seen
    RECT rect() const { return rect_; }           // read after stop()

private:
    std::wstring newName_;
    RECT rect_ = {};
    std::atomic<ULONGLONG> seenAt_{0};
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

class CodeEditsTest : public GoplsTest {
protected:
    void SetUp() override {
        GoplsTest::SetUp();
        editsPath = work + L"\\edits.json";
        env.set(L"KELTO_FAKE_LSP_EDITS", editsPath);
        // The delay is cleared so that a value from the surrounding environment cannot slow a test
        // that did not ask for one.
        env.unset(L"KELTO_FAKE_LSP_EDITS_DELAY_MS");
        script(json::object());
        ASSERT_TRUE(makeDirectories(work + L"\\src\\hello"));
    }
    // Each call replaces the whole script, so answers from an earlier call are gone. It may be
    // called while the server runs, as the tests with a second round do. The ASSERT leaves this
    // function only, not the test that called it.
    void script(const json& answers) { ASSERT_TRUE(writeFileBytes(editsPath, answers.dump())); }

    std::wstring pathOf(const std::wstring& name) const { return work + L"\\src\\hello\\" + name; }
    std::string uriOf(const std::wstring& name) const {
        std::string uri = "file:///";
        for (char c : narrow(pathOf(name))) uri += c == '\\' ? '/' : c;
        return uri;
    }
    // Disk and document start with the same text, so a later difference between them comes from
    // the command under test.
    int open(const std::wstring& name, const std::string& text, intptr_t caret = 0) {
        EXPECT_TRUE(writeFileBytes(pathOf(name), text));
        const int index = editor.addDocument(pathOf(name), text, caret);
        editor.activate(index);
        return index;
    }
    // The editor started with main.go open and sent to gopls.
    int startWithMain(intptr_t caret = 0) {
        // Settings the plugin or the server must find at the start, such as Kelto.ini or the delay
        // variable, have to be in place before this call.
        startEditor();
        const int main = open(L"main.go", kMain, caret);
        // A command given before didOpen was sent would ask gopls about a document it does not
        // know yet.
        EXPECT_TRUE(editor.pumpUntil([&] { return sent("textDocument/didOpen").size() == 1; }, kBound));
        return main;
    }
    // The log mixes JSON messages with plain lines. rfind with position 0 can match only at the
    // start, so this counts lines that begin with "answered" and not those that contain the word.
    size_t answeredCount() const {
        size_t n = 0;
        for (const std::string& line : lspLog()) n += line.rfind("answered", 0) == 0 ? 1 : 0;
        return n;
    }
    // The condition is never true, so messages are pumped for the full time. This gives an
    // unwanted effect the chance to show before a test states that there was none.
    void settle(DWORD ms = 300) { editor.pumpUntil([] { return false; }, ms); }
    int findDocument(const std::wstring& path) {
        for (size_t i = 0; i < editor.documentCount(); ++i)
            if (editor.document(static_cast<int>(i)).path == path) return static_cast<int>(i);
        return -1;
    }
    // The client's answers to the server's requests (those with an id and a result, no method).
    std::vector<json> clientAnswers() const {
        std::vector<json> out;
        for (const std::string& line : lspLog()) {
            if (line.empty() || line[0] != '{') continue;
            // With exceptions off, a line that is not valid JSON gives a discarded value, which is
            // no object and is skipped. In JSON-RPC a message with an id but without a method is
            // an answer, while requests and notifications carry a method.
            const json message = json::parse(line, nullptr, false);
            if (message.is_object() && !message.contains("method") && message.contains("id")) out.push_back(message);
        }
        return out;
    }

    // Enter on the line, handed to the window as the editor's loop hands keys to its dialogs.
    void pressEnter(LRESULT line) {
        const HWND edit = outputEdit();
        const LRESULT first = SendMessageW(edit, EM_LINEINDEX, static_cast<WPARAM>(line), 0);
        SendMessageW(edit, EM_SETSEL, static_cast<WPARAM>(first + 3), first + 3);
        SetFocus(edit);
        MSG key = {edit, WM_KEYDOWN, VK_RETURN, 0x001C0001, GetTickCount(), {}};
        EXPECT_TRUE(IsDialogMessageW(editor.dockedWindow(), &key));
    }

    std::wstring editsPath;
};

// The formatted text: os is not used, the call is spaced as gofmt does.
const std::string kFormatted =
    "package main\n"
    "\n"
    "func main() {\n"
    "\tx := \"\xC3\xA9\"; greet(x)\n"
    "}\n";

json formattingAnswers() {
    return {
        // "\tx := \"é\"; greet(" is 17 units; the blanks inside the call go.
        {"textDocument/formatting", json::array({textEdit(range(5, 17, 5, 18), ""), textEdit(range(5, 19, 5, 20), "")})},
        {"textDocument/codeAction",
         json::array({{{"title", "Organize Imports"},
                       {"kind", "source.organizeImports"},
                       {"edit", {{"documentChanges", json::array({documentEdit("$DOC", "$SENT", json::array({textEdit(range(2, 0, 4, 0), "")}))})}}}}})},
    };
}

TEST_F(CodeEditsTest, FormatFileAppliesFormattingAndImportsAsOneUndoStep) {
    script(formattingAnswers());
    // The caret on "greet": after both edits' lines move, it stays on the same text.
    const int main = startWithMain(static_cast<intptr_t>(kMain.find("greet")));
    const size_t history = editor.document(main).undoSteps();
    editor.runCommand(kFormatFile);
    ASSERT_TRUE(editor.pumpUntil([&] { return editor.document(main).text != kMain; }, kBound));
    EXPECT_EQ(editor.document(main).text, kFormatted);
    EXPECT_EQ(editor.document(main).undoSteps(), history + 1);
    EXPECT_EQ(editor.document(main).caret, static_cast<intptr_t>(kFormatted.find("greet")));
    EXPECT_EQ(readFileBytes(pathOf(L"main.go")), kMain) << "format file writes nothing";
    const std::vector<json> actions = sent("textDocument/codeAction");
    ASSERT_EQ(actions.size(), 1u);
    EXPECT_EQ(actions[0]["params"]["context"]["only"], json::array({"source.organizeImports"}));
    SendMessageW(editor.mainView, SCI_UNDO, 0, 0);
    EXPECT_EQ(editor.document(main).text, kMain) << "one Ctrl+Z takes both back";
}

TEST_F(CodeEditsTest, AFormattingAnswerForATextEditedMeanwhileIsDropped) {
    script(formattingAnswers());
    // The 800 ms leave time to type before the answers come. The variable is set before the editor
    // starts the server, which inherits it.
    env.set(L"KELTO_FAKE_LSP_EDITS_DELAY_MS", L"800");
    const int main = startWithMain();
    editor.runCommand(kFormatFile);
    // The newline goes at the very end, where it would not even touch the ranges of the edits. The
    // answer must be dropped because the text differs at all, not because the edits collide.
    editor.current().caret = static_cast<intptr_t>(kMain.size());
    editor.type("\n");  // typed while gopls works
    const std::string typed = editor.document(main).text;
    ASSERT_TRUE(editor.pumpUntil([&] { return answeredCount() >= 3; }, kBound));  // initialize and both
    // The log tells that the server has answered, not that the editor has handled it, so the
    // messages are pumped a little longer before the text is compared.
    settle();
    EXPECT_EQ(editor.document(main).text, typed);
}

TEST_F(CodeEditsTest, RenameEditsAnOpenAndAnUnopenedFileAndListsThePlaces) {
    ASSERT_TRUE(writeFileBytes(pathOf(L"helper.go"), kHelper));
    const size_t call = kMain.find("greet");
    script({
        {"textDocument/prepareRename", {{"range", range(5, 11, 5, 16)}, {"placeholder", "greet"}}},
        {"textDocument/rename",
         {{"documentChanges", json::array({
              documentEdit("$DOC", "$SENT", json::array({textEdit(range(5, 11, 5, 16), "welcome")})),
              documentEdit(uriOf(L"helper.go"), 0, json::array({textEdit(range(2, 5, 2, 10), "welcome")})),
          })}}},
    });
    const int main = startWithMain(static_cast<intptr_t>(call + 2));
    const size_t history = editor.document(main).undoSteps();
    {
        RenameAnswerer answerer(L"welcome");
        editor.runCommand(kRenameSymbol);
        ASSERT_TRUE(editor.pumpUntil([&] { return findDocument(pathOf(L"helper.go")) >= 0 && editor.outputShown(); }, kBound));
        EXPECT_EQ(answerer.offered(), L"greet");
    }
    std::string renamed = kMain;
    renamed.replace(call, 5, "welcome");
    EXPECT_EQ(editor.document(main).text, renamed);
    EXPECT_EQ(editor.document(main).undoSteps(), history + 1);
    const int helper = findDocument(pathOf(L"helper.go"));
    EXPECT_EQ(editor.document(helper).text, "package main\n\nfunc welcome(s string) { println(s) }\n");
    EXPECT_EQ(editor.document(helper).undoSteps(), 1u);
    EXPECT_TRUE(editor.document(helper).modified) << "left for the user to save";
    EXPECT_EQ(readFileBytes(pathOf(L"helper.go")), kHelper) << "nothing written behind the user's back";
    EXPECT_EQ(editor.currentIndex(), main) << "the document the rename started in is current again";
    const std::vector<LoggedMessage> replaced = editor.messages(SCI_REPLACETARGETMINIMAL);
    ASSERT_EQ(replaced.size(), 2u);
    for (const LoggedMessage& message : replaced) EXPECT_TRUE(message.direct) << "through the view's direct function";
    const std::vector<json> asked = sent("textDocument/rename");
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0]["params"]["newName"], "welcome");
    // Places in bytes from 1: "\tx := \"é\"; " is 12 bytes.
    EXPECT_EQ(editor.outputText(), L"renamed greet to welcome: 2 places in 2 files\r\n"
                                   L"src\\hello\\main.go:6:13\r\n"
                                   L"src\\hello\\helper.go:3:6\r\n");

    // Each place leads there, as go's error lines do: the one in helper.go.
    editor.clearLog();
    doubleClick(2);
    ASSERT_EQ(editor.messages(NPPM_DOOPEN).size(), 1u);
    EXPECT_EQ(editor.messages(NPPM_DOOPEN)[0].text, pathOf(L"helper.go"));
    EXPECT_EQ(editor.current().caret, static_cast<intptr_t>(editor.current().text.find("welcome")));
}

TEST_F(CodeEditsTest, AStaleRenameIsRefusedAsAWhole) {
    ASSERT_TRUE(writeFileBytes(pathOf(L"helper.go"), kHelper));
    // The good edit for helper.go comes first and the stale one second, with version 1000, which
    // main.go does not have. A client that applied edits as it read them would have opened and
    // changed helper.go before meeting the stale one, so all versions must be checked before
    // anything is touched. prepareRename answers with a bare range here, the other form LSP
    // allows, so no placeholder gives the old name.
    script({
        {"textDocument/prepareRename", range(5, 11, 5, 16)},
        {"textDocument/rename",
         {{"documentChanges", json::array({
              documentEdit(uriOf(L"helper.go"), 0, json::array({textEdit(range(2, 5, 2, 10), "welcome")})),
              documentEdit("$DOC", 1000, json::array({textEdit(range(5, 11, 5, 16), "welcome")})),
          })}}},
    });
    const int main = startWithMain(static_cast<intptr_t>(kMain.find("greet")));
    {
        RenameAnswerer answerer(L"welcome");
        editor.runCommand(kRenameSymbol);
        ASSERT_TRUE(editor.pumpUntil([&] { return editor.statusFields[0].rfind(L"Kelto:", 0) == 0; }, kBound));
    }
    EXPECT_EQ(editor.statusFields[0], L"Kelto: nothing changed, the document changed meanwhile");
    EXPECT_EQ(editor.document(main).text, kMain);
    EXPECT_EQ(findDocument(pathOf(L"helper.go")), -1) << "nothing opened for an edit that is refused";
    EXPECT_FALSE(editor.outputShown());
}

// This kind of fix carries a command and no edit. The client sends workspace/executeCommand, the
// server sends its own workspace/applyEdit request back, and the client applies that edit and
// answers whether it did.
TEST_F(CodeEditsTest, AQuickFixCommandsEditComesBackThroughApplyEditAndIsAnswered) {
    const json addDoc = {{"documentChanges", json::array({documentEdit(uriOf(L"main.go"), "$SENT", json::array({textEdit(range(7, 0, 7, 0), "// fixed\n")}))})}};
    // The preferred action is listed second, so the order seen in the menu must come from sorting
    // and not from the server.
    const json actions = json::array({
        {{"title", "Rewrite it"}, {"kind", "refactor.rewrite"}, {"command", {{"title", "Rewrite it"}, {"command", "gopls.other"}}}},
        {{"title", "Fix it"}, {"kind", "quickfix"}, {"isPreferred", true},
         {"command", {{"title", "Fix it"}, {"command", "gopls.apply_fix"}, {"arguments", json::array({1})}}}},
    });
    script({{"textDocument/codeAction", actions}, {"applyEdit", addDoc}});
    const int main = startWithMain(static_cast<intptr_t>(kMain.find("greet")));
    std::vector<std::wstring> titles;
    {
        MenuChooser chooser;
        editor.runCommand(kQuickFix);
        ASSERT_TRUE(editor.pumpUntil([&] { return !clientAnswers().empty(); }, kBound));
        titles = chooser.titles();
    }
    EXPECT_EQ(titles, (std::vector<std::wstring>{L"Fix it", L"Rewrite it"})) << "the preferred action first";
    const std::vector<json> commands = sent("workspace/executeCommand");
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0]["params"]["command"], "gopls.apply_fix");
    EXPECT_EQ(commands[0]["params"]["arguments"], json::array({1}));
    EXPECT_EQ(editor.document(main).text, kMain + "// fixed\n");
    const std::vector<json> answers = clientAnswers();
    ASSERT_EQ(answers.size(), 1u);
    // A JSON-RPC answer carries the id of its request; with another id the server could not match
    // it and would go on waiting.
    EXPECT_EQ(answers[0]["id"], 79);
    EXPECT_EQ(answers[0]["result"]["applied"], true);

    // The same edit again, now of a version gopls no longer has: refused, and answered so.
    const json stale = {{"documentChanges", json::array({documentEdit(uriOf(L"main.go"), 0, json::array({textEdit(range(0, 0, 0, 0), "// no\n")}))})}};
    script({{"textDocument/codeAction", actions}, {"applyEdit", stale}});
    {
        MenuChooser chooser;
        editor.runCommand(kQuickFix);
        // The log keeps the first round's answer, so the second round is done when there are two,
        // and the new one is at index 1.
        ASSERT_TRUE(editor.pumpUntil([&] { return clientAnswers().size() == 2; }, kBound));
    }
    EXPECT_EQ(clientAnswers()[1]["result"]["applied"], false);
    EXPECT_EQ(editor.document(main).text, kMain + "// fixed\n");
    EXPECT_EQ(editor.statusFields[0], L"Kelto: nothing changed, the document changed meanwhile");
}

TEST_F(CodeEditsTest, FindReferencesListsEachPlaceWithItsLine) {
    ASSERT_TRUE(writeFileBytes(pathOf(L"helper.go"), kHelper));
    script({{"textDocument/references", json::array({
                {{"uri", uriOf(L"helper.go")}, {"range", range(2, 5, 2, 10)}},
                {{"uri", "$DOC"}, {"range", range(5, 11, 5, 16)}},
            })}});
    startWithMain(static_cast<intptr_t>(kMain.find("greet") + 1));
    editor.runCommand(kFindReferences);
    ASSERT_TRUE(editor.pumpUntil([&] { return editor.outputShown(); }, kBound));
    EXPECT_EQ(sent("textDocument/references")[0]["params"]["context"]["includeDeclaration"], true);
    // Named from the workspace folder (the GOPATH tree here), so the narrow window shows what differs.
    EXPECT_EQ(editor.outputText(), L"2 references to greet\r\n"
                                   L"src\\hello\\helper.go:3:6: func greet(s string) { println(s) }\r\n"
                                   L"src\\hello\\main.go:6:13: x := \"\u00E9\"; greet( x )\r\n");

    // A double-click, or Enter, on a line opens its place, in an unopened file or the current one.
    struct Case {
        const char* label;
        LRESULT line;
        bool enter;
        std::wstring path;
        size_t caret;
    } cases[] = {
        {"a double-click, a file not open", 1, false, pathOf(L"helper.go"), kHelper.find("greet")},
        {"Enter, the document itself", 2, true, pathOf(L"main.go"), kMain.find("greet")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        editor.clearLog();
        if (c.enter) pressEnter(c.line);
        else doubleClick(c.line);
        ASSERT_EQ(editor.messages(NPPM_DOOPEN).size(), 1u);
        EXPECT_EQ(editor.messages(NPPM_DOOPEN)[0].text, c.path);
        EXPECT_EQ(editor.current().path, c.path);
        EXPECT_EQ(editor.current().caret, static_cast<intptr_t>(c.caret));
    }
}

// A place outside the workspace folder keeps its full path, and still leads there.
TEST_F(CodeEditsTest, AReferenceOutsideTheWorkspaceIsNamedInFull) {
    const std::wstring outside = editor.makeTempDirectory(L"outside") + L"\\lib.go";
    ASSERT_TRUE(writeFileBytes(outside, kHelper));
    std::string outsideUri = "file:///";
    for (char c : narrow(outside)) outsideUri += c == '\\' ? '/' : c;
    script({{"textDocument/references", json::array({{{"uri", outsideUri}, {"range", range(2, 5, 2, 10)}}})}});
    startWithMain(static_cast<intptr_t>(kMain.find("greet") + 1));
    editor.runCommand(kFindReferences);
    ASSERT_TRUE(editor.pumpUntil([&] { return editor.outputShown(); }, kBound));
    EXPECT_EQ(editor.outputText(), L"1 reference to greet\r\n" + outside + L":3:6: func greet(s string) { println(s) }\r\n");
    editor.clearLog();
    doubleClick(1);
    ASSERT_EQ(editor.messages(NPPM_DOOPEN).size(), 1u);
    EXPECT_EQ(editor.messages(NPPM_DOOPEN)[0].text, outside);
}

TEST_F(CodeEditsTest, ASaveFormatsWithinItsBoundAndDropsALateAnswer) {
    script(formattingAnswers());
    const int main = startWithMain();
    // The document is marked as modified by hand, so that the save has something to do.
    editor.document(main).modified = true;
    // SendMessageW returns when the save is over, so the file can be checked at once, without
    // pumping.
    SendMessageW(editor.mainWindow, NPPM_SAVECURRENTFILE, 0, 0);
    EXPECT_EQ(readFileBytes(pathOf(L"main.go")), kFormatted) << "formatted before it was written";
    EXPECT_EQ(editor.document(main).text, kFormatted);

    // gopls too slow: the file is written as it is, within the bound, and the late answers change nothing.
    json slow = formattingAnswers();
    // The delay goes into the script this time, because the server is already running and its
    // environment can no longer be changed from here.
    slow["delayMs"] = 1500;
    script(slow);
    editor.document(main).text = kMain;
    editor.document(main).modified = true;
    editor.activate(main);  // the text changed without edits the plugin saw: sent whole again
    settle();
    const ULONGLONG before = GetTickCount64();
    SendMessageW(editor.mainWindow, NPPM_SAVECURRENTFILE, 0, 0);
    const ULONGLONG took = GetTickCount64() - before;
    // The limit lies between the one-second bound and the 1500 ms delay, so a save that waited for
    // the answer would fail here.
    EXPECT_LT(took, 1400u) << "the save waits at most a second";
    EXPECT_EQ(readFileBytes(pathOf(L"main.go")), kMain);
    // Longer than two delays of 1500 ms one after the other, so both answers have come in even if
    // the server works through them in turn.
    settle(3500);
    EXPECT_EQ(editor.document(main).text, kMain) << "the late answers were dropped";
    EXPECT_FALSE(editor.document(main).modified);
}

TEST_F(CodeEditsTest, WithFormatOnSaveOffASaveAsksNothing) {
    // The setting is written before the editor starts, so that the plugin finds it.
    ASSERT_TRUE(writeFileBytes(work + L"\\Kelto.ini", "[format]\non_save = false\n"));
    script(formattingAnswers());
    const int main = startWithMain();
    editor.document(main).modified = true;
    SendMessageW(editor.mainWindow, NPPM_SAVECURRENTFILE, 0, 0);
    // Messages are pumped before the log is checked, so a request sent late would still be seen.
    settle();
    EXPECT_EQ(readFileBytes(pathOf(L"main.go")), kMain);
    EXPECT_TRUE(sent("textDocument/formatting").empty());
}

TEST_F(CodeEditsTest, TheSavesBeforeAGoCommandDoNotFormat) {
    env.set(L"GOBIN", fixturesDirectory() + L"\\gobin");  // the fake go.exe, which prints nothing
    script(formattingAnswers());
    const int main = startWithMain();
    editor.document(main).modified = true;
    // Counting the saves shows that one took place. Otherwise the missing formatting request would
    // prove nothing, since a command that did not save would pass too.
    const int saves = editor.beforeSaveNotifications;
    editor.runCommand(kGoVet);
    EXPECT_GT(editor.beforeSaveNotifications, saves) << "go vet saved the document first";
    EXPECT_EQ(readFileBytes(pathOf(L"main.go")), kMain);
    settle();
    EXPECT_TRUE(sent("textDocument/formatting").empty());
    EXPECT_EQ(editor.document(main).text, kMain);
}

TEST_F(CodeEditsTest, TheSaveGocodeNeedsBeforeAListDoesNotFormat) {
    ASSERT_TRUE(writeFileBytes(work + L"\\Kelto.ini", "[completion]\nengine = gocode\n"));  // gopls still serves the rest
    script(formattingAnswers());
    const int main = startWithMain(static_cast<intptr_t>(kMain.find("greet")));
    // As with go vet, the count proves that typing the dot led to a save, so the absence of a
    // request means that this save was left alone.
    const int saves = editor.beforeSaveNotifications;
    editor.type(".");
    ASSERT_GT(editor.beforeSaveNotifications, saves) << "gocode's list saved the document first";
    settle();
    EXPECT_TRUE(sent("textDocument/formatting").empty());
    // The file must equal the text with the dot in it: gocode needs the current text on disk, and
    // formatting would have moved it under the caret.
    EXPECT_EQ(readFileBytes(pathOf(L"main.go")), editor.document(main).text);
    // The blanks in the call are still there, which formatting would have removed.
    EXPECT_NE(editor.document(main).text.find(".greet( x )"), std::string::npos);
}

// While a save waits for the formatting, an answer to another request that comes meanwhile waits
// too: a definition's would open another file in the middle of the save (and lose the formatting);
// once the save is over it is dropped, as the formatted text is not the one it was asked about.
TEST_F(CodeEditsTest, ADefinitionThatComesDuringASaveOpensNothingAndTheFormattingStands) {
    ASSERT_TRUE(writeFileBytes(pathOf(L"helper.go"), kHelper));
    const std::wstring definitionPath = work + L"\\definition.json";
    ASSERT_TRUE(writeFileBytes(definitionPath, json({{"uri", uriOf(L"helper.go")}, {"range", range(2, 5, 2, 10)}}).dump()));
    env.set(L"KELTO_FAKE_LSP_DEFINITION", definitionPath);
    json answers = formattingAnswers();
    answers["answerDelayMs"] = {{"textDocument/definition", 400}};  // answered while the save waits
    script(answers);
    const int main = startWithMain(static_cast<intptr_t>(kMain.find("greet") + 1));
    editor.runCommand(kGoToDefinition);
    editor.document(main).modified = true;
    const ULONGLONG before = GetTickCount64();
    SendMessageW(editor.mainWindow, NPPM_SAVECURRENTFILE, 0, 0);
    EXPECT_LT(GetTickCount64() - before, 1400u);
    EXPECT_EQ(editor.count(NPPM_DOOPEN), 0) << "nothing opened during the save";
    EXPECT_EQ(readFileBytes(pathOf(L"main.go")), kFormatted) << "the formatting that came in time was made";
    const std::string id = sent("textDocument/definition").at(0)["id"].dump();
    EXPECT_TRUE(logged("answered " + id)) << "the definition's answer came during the save";
    settle();
    EXPECT_EQ(editor.count(NPPM_DOOPEN), 0) << "after the save: about a text that changed, dropped";
    EXPECT_EQ(editor.currentIndex(), main);
}

// A rename's answer that comes during a save opens its dialog only after the save, and then, the
// text being the same (formatting changed nothing), acts as ever.
TEST_F(CodeEditsTest, ARenameThatComesDuringASaveAsksForTheNameAfterIt) {
    script({
        {"textDocument/formatting", json::array()},
        {"textDocument/codeAction", json::array()},
        {"textDocument/prepareRename", {{"range", range(5, 11, 5, 16)}, {"placeholder", "greet"}}},
        {"textDocument/rename",
         {{"documentChanges", json::array({documentEdit("$DOC", "$SENT", json::array({textEdit(range(5, 11, 5, 16), "welcome")}))})}}},
        {"answerDelayMs", {{"textDocument/prepareRename", 400}}},
    });
    const int main = startWithMain(static_cast<intptr_t>(kMain.find("greet") + 2));
    RenameDialogWatch watch(L"welcome");
    editor.runCommand(kRenameSymbol);
    editor.document(main).modified = true;
    SendMessageW(editor.mainWindow, NPPM_SAVECURRENTFILE, 0, 0);
    const ULONGLONG saved = GetTickCount64();
    const std::string id = sent("textDocument/prepareRename").at(0)["id"].dump();
    EXPECT_TRUE(logged("answered " + id)) << "prepareRename was answered during the save";
    EXPECT_EQ(readFileBytes(pathOf(L"main.go")), kMain);
    ASSERT_TRUE(editor.pumpUntil([&] { return editor.document(main).text != kMain; }, kBound));
    EXPECT_GE(watch.seenAt(), saved) << "the dialog opened after the save, not inside it";
    std::string renamed = kMain;
    renamed.replace(kMain.find("greet"), 5, "welcome");
    EXPECT_EQ(editor.document(main).text, renamed);
}

// The rename dialog stands in the middle of the editor's window, wherever that is on the screen.
TEST_F(CodeEditsTest, TheRenameDialogIsCentredOnTheEditor) {
    script({{"textDocument/prepareRename", {{"range", range(5, 11, 5, 16)}, {"placeholder", "greet"}}}});
    const int main = startWithMain(static_cast<intptr_t>(kMain.find("greet") + 2));
    SetWindowPos(editor.mainWindow, nullptr, 30, 20, 500, 360, SWP_NOZORDER | SWP_NOACTIVATE);
    RECT owner = {};
    ASSERT_TRUE(GetWindowRect(editor.mainWindow, &owner));
    RenameDialogWatch watch(L"greet");  // the same name: nothing is renamed
    editor.runCommand(kRenameSymbol);
    ASSERT_TRUE(editor.pumpUntil([&] { return watch.seenAt() != 0; }, kBound));
    watch.stop();
    const RECT dialog = watch.rect();
    EXPECT_NEAR((dialog.left + dialog.right) / 2, (owner.left + owner.right) / 2, 2);
    EXPECT_NEAR((dialog.top + dialog.bottom) / 2, (owner.top + owner.bottom) / 2, 2);
    settle();
    EXPECT_EQ(editor.document(main).text, kMain);
}

// gopls's commands that browse ("Browse documentation for package main") ask the client to show
// an address: a file opens at its selection, a page of gopls's own server on this computer opens
// in the browser, anything else (a missing file, a page elsewhere) is refused and the status bar
// says so.
TEST_F(CodeEditsTest, TheDocumentsGoplsAsksToShow) {
    ASSERT_TRUE(writeFileBytes(pathOf(L"helper.go"), kHelper));
    const std::wstring browserLog = work + L"\\browser.log";
    env.set(L"KELTO_BROWSER", fixturesDirectory() + L"\\gobin\\go.exe");  // the fake tool logs its command line
    env.set(L"KELTO_FAKE_LOG", browserLog);
    const json actions = json::array({{{"title", "Browse documentation for package main"}, {"kind", "source.doc"},
                                       {"command", {{"title", "Browse"}, {"command", "gopls.doc"}}}}});
    const std::string page = "http://127.0.0.1:51234/gopls/abc/pkg/example/hello?view=1#main";
    struct Case {
        const char* label;
        json params;
        bool success;
        std::wstring opened;   // the file opened, or none
        size_t caret;
        bool browsed;
    } cases[] = {
        {"a file, at its selection", {{"uri", uriOf(L"helper.go")}, {"selection", range(2, 5, 2, 10)}, {"takeFocus", true}},
         true, pathOf(L"helper.go"), kHelper.find("greet"), false},
        {"a missing file: never opened (the editor would offer to create it)", {{"uri", uriOf(L"gone.go")}}, false, L"", 0, false},
        {"gopls's own page on this computer", {{"uri", page}, {"external", true}}, true, L"", 0, true},
        {"a page elsewhere", {{"uri", "https://pkg.go.dev/fmt"}, {"external", true}}, false, L"", 0, false},
        {"a page that only looks local", {{"uri", "http://127.0.0.1@example.com/"}, {"external", true}}, false, L"", 0, false},
    };
    const int main = startWithMain(static_cast<intptr_t>(kMain.find("greet")));
    EXPECT_EQ(sent("initialize").at(0)["params"]["capabilities"]["window"]["showDocument"]["support"], true);
    size_t answered = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        script({{"textDocument/codeAction", actions}, {"showDocument", c.params}});
        ASSERT_TRUE(writeFileBytes(browserLog, ""));
        editor.activate(main);
        editor.current().caret = static_cast<intptr_t>(kMain.find("greet"));
        editor.statusFields[0].clear();
        editor.clearLog();
        {
            MenuChooser chooser;
            editor.runCommand(kQuickFix);
            ASSERT_TRUE(editor.pumpUntil([&] { return clientAnswers().size() > answered; }, kBound));
        }
        ++answered;
        const json reply = clientAnswers().back();
        EXPECT_EQ(reply["id"], 80);
        EXPECT_EQ(reply["result"]["success"], c.success);
        if (c.opened.empty()) {
            EXPECT_EQ(editor.count(NPPM_DOOPEN), 0);
        } else {
            ASSERT_EQ(editor.messages(NPPM_DOOPEN).size(), 1u);
            EXPECT_EQ(editor.messages(NPPM_DOOPEN)[0].text, c.opened);
            EXPECT_EQ(editor.current().caret, static_cast<intptr_t>(c.caret));
        }
        if (c.browsed) editor.pumpUntil([&] { return !readFakeToolLog(browserLog).empty(); }, kBound);
        const std::vector<FakeToolRecord> runs = readFakeToolLog(browserLog);
        if (c.browsed) {
            ASSERT_EQ(runs.size(), 1u);
            EXPECT_NE(runs[0].commandLine.find(L"\"" + widen(page) + L"\""), std::wstring::npos) << narrow(runs[0].commandLine);
        } else {
            EXPECT_TRUE(runs.empty());
        }
        if (c.success) {
            EXPECT_EQ(editor.statusFields[0], L"");
        } else {
            EXPECT_EQ(editor.statusFields[0], L"Kelto: not shown: " + widen(c.params["uri"].get<std::string>()));
        }
    }
}

}  // namespace
