// The paths the real editor takes around a document, through the DLL with the fake gopls: one
// buffer shown in both views (View > Clone) and edited in the second, a clone closing while the
// other view keeps the buffer, File > Rename, Replace All (which reports no SCN_MODIFIED), a
// document that outgrows what is sent, and gopls lost while a command prepares its document.
// Each time gopls's copy of every document must stay the editor's text, and no edit of gopls's
// may land on a text it was not made for.

#include "EditScript.h"
#include "GoplsFixture.h"
#include "ModalAnswerers.h"

namespace {

using nlohmann::json;

constexpr int kFormatFile = 15, kRenameSymbol = 16;
constexpr DWORD kBound = 20000;
constexpr int kFallbackError = 9;  // what the plugin draws errors with when the editor hands none out

const std::string kMain = "package main\n\nfunc main() { greet() }\n";
const std::string kHelper = "package main\n\nfunc use() { greet() }\n\nfunc greet() {}\n";


class EditorPathsTest : public GoplsTest {
protected:
    void SetUp() override {
        GoplsTest::SetUp();
        editsPath = work + L"\\edits.json";
        diagnosticsPath = work + L"\\diagnostics.json";
        env.set(L"KELTO_FAKE_LSP_EDITS", editsPath);
        env.set(L"KELTO_FAKE_LSP_DIAGNOSTICS", diagnosticsPath);
        env.unset(L"KELTO_FAKE_LSP_EDITS_DELAY_MS");
        env.unset(L"KELTO_LSP_STALL_MS");
        script(editsPath, json::object());
        script(diagnosticsPath, json::array());
        ASSERT_TRUE(makeDirectories(work + L"\\src\\hello"));
    }
    static void script(const std::wstring& path, const json& value) { ASSERT_TRUE(writeFileBytes(path, value.dump())); }

    std::wstring pathOf(const std::wstring& name) const { return work + L"\\src\\hello\\" + name; }
    std::string uriOf(const std::wstring& name) const {
        std::string uri = "file:///";
        for (char c : narrow(pathOf(name))) uri += c == '\\' ? '/' : c;
        return uri;
    }
    int open(const std::wstring& name, const std::string& text, intptr_t caret = 0, int view = 0) {
        EXPECT_TRUE(writeFileBytes(pathOf(name), text));
        const int index = editor.addDocument(pathOf(name), text, caret, view);
        editor.activate(index);
        return index;
    }
    // What gopls holds of a document: its didOpen text with every didChange after it applied (up
    // to the first message of the method `until`, when one is named).
    std::string serverText(const std::string& uri, const std::string& until = std::string()) const {
        std::string text;
        for (const std::string& line : lspLog()) {
            if (line.empty() || line[0] != '{') continue;
            const json message = json::parse(line, nullptr, false);
            if (!message.is_object()) continue;
            const std::string method = message.value("method", "");
            if (!until.empty() && method == until) break;
            const json& params = message.contains("params") ? message["params"] : json();
            if (method == "textDocument/didOpen" && params["textDocument"].value("uri", "") == uri) {
                text = params["textDocument"].value("text", "");
            } else if (method == "textDocument/didChange" && params["textDocument"].value("uri", "") == uri) {
                for (const json& change : params["contentChanges"]) {
                    if (!change.contains("range")) {
                        text = change.value("text", "");
                        continue;
                    }
                    const auto offset = [&](const json& position) {
                        size_t at = 0;
                        for (int line = 0; line < position["line"].get<int>(); ++line) at = text.find('\n', at) + 1;
                        return at + position["character"].get<size_t>();  // ASCII texts only here
                    };
                    const size_t start = offset(change["range"]["start"]);
                    text.replace(start, offset(change["range"]["end"]) - start, change.value("text", ""));
                }
            }
        }
        return text;
    }
    // The version gopls last got of a document (0: never sent).
    int sentVersion(const std::string& uri) const {
        int version = 0;
        for (const char* method : {"textDocument/didOpen", "textDocument/didChange"}) {
            for (const json& message : sent(method)) {
                if (message["params"]["textDocument"].value("uri", "") == uri)
                    version = std::max(version, message["params"]["textDocument"].value("version", 0));
            }
        }
        return version;
    }
    size_t closes(const std::string& uri) const {
        size_t n = 0;
        for (const json& message : sent("textDocument/didClose")) n += message["params"]["textDocument"].value("uri", "") == uri;
        return n;
    }
    void settle(DWORD ms = 300) { editor.pumpUntil([] { return false; }, ms); }
    int findDocument(const std::wstring& path) {
        for (size_t i = 0; i < editor.documentCount(); ++i) {
            const StandInDocument& document = editor.document(static_cast<int>(i));
            if (!document.closed && document.path == path) return static_cast<int>(i);
        }
        return -1;
    }

    std::wstring editsPath, diagnosticsPath;
};

// helper.go in both views; main.go in the main view.
struct TwoFiles {
    int main = -1;
    int helper = -1;
};

TEST_F(EditorPathsTest, EditsInTheSecondViewReachGoplsBeforeARenameAndItsEditMatchesTheirText) {
    startEditor();
    TwoFiles files;
    files.helper = open(L"helper.go", kHelper);
    files.main = open(L"main.go", kMain, static_cast<intptr_t>(kMain.find("greet")));
    ASSERT_TRUE(editor.pumpUntil([&] { return sent("textDocument/didOpen").size() == 2; }, kBound));

    // helper.go goes to the second view, where the user types a call before greet(), which moves
    // it on its line.
    editor.moveToOtherView(files.helper);
    const size_t typedAt = kHelper.find("greet()");
    editor.edit(typedAt, 0, "check(); ");
    editor.activate(files.main);
    // gopls, told of the typing, renames greet where it now is: column 22 of line 2.
    script(editsPath, {
        {"textDocument/prepareRename", {{"range", range(2, 14, 2, 19)}, {"placeholder", "greet"}}},
        {"textDocument/rename",
         {{"documentChanges", json::array({
              documentEdit("$DOC", "$SENT", json::array({textEdit(range(2, 14, 2, 19), "welcome")})),
              documentEdit(uriOf(L"helper.go"), "$SENT",
                           json::array({textEdit(range(2, 22, 2, 27), "welcome"), textEdit(range(4, 5, 4, 10), "welcome")})),
          })}}},
    });
    {
        RenameAnswerer answerer(L"welcome");
        editor.runCommand(kRenameSymbol);
        ASSERT_TRUE(editor.pumpUntil([&] { return editor.outputShown() || editor.statusFields[0].rfind(L"Kelto:", 0) == 0; }, kBound));
    }
    EXPECT_EQ(serverText(uriOf(L"helper.go"), "textDocument/prepareRename"), "package main\n\nfunc use() { check(); greet() }\n\nfunc greet() {}\n")
        << "the second view's edit was sent before gopls was asked";
    EXPECT_EQ(editor.statusFields[0].rfind(L"Kelto:", 0), std::wstring::npos) << editor.statusFields[0];
    EXPECT_EQ(editor.document(files.helper).text, "package main\n\nfunc use() { check(); welcome() }\n\nfunc welcome() {}\n");
    EXPECT_EQ(editor.document(files.main).text, "package main\n\nfunc main() { welcome() }\n");
}

TEST_F(EditorPathsTest, ARenameNeverOverwritesWhatWasTypedInACloneGoplsHadNotSeen) {
    startEditor();
    TwoFiles files;
    files.helper = open(L"helper.go", kHelper);
    editor.cloneToOtherView(files.helper);
    files.main = open(L"main.go", kMain, static_cast<intptr_t>(kMain.find("greet")));
    ASSERT_TRUE(editor.pumpUntil([&] { return sent("textDocument/didOpen").size() == 2; }, kBound));
    const int openedAs = sentVersion(uriOf(L"helper.go"));
    ASSERT_GT(openedAs, 0);

    // On the right, greet() becomes check(): the same length, so only the text tells.
    editor.activateIn(files.helper, 1);
    const size_t call = kHelper.find("greet()");
    editor.edit(call, 5, "check");
    editor.activateIn(files.main, 0);
    // A gopls that had not seen it would rename the call at its old place, in the version it had.
    script(editsPath, {
        {"textDocument/prepareRename", {{"range", range(2, 14, 2, 19)}, {"placeholder", "greet"}}},
        {"textDocument/rename",
         {{"documentChanges", json::array({
              documentEdit("$DOC", "$SENT", json::array({textEdit(range(2, 14, 2, 19), "welcome")})),
              documentEdit(uriOf(L"helper.go"), openedAs, json::array({textEdit(range(2, 13, 2, 18), "welcome")})),
          })}}},
    });
    {
        RenameAnswerer answerer(L"welcome");
        editor.runCommand(kRenameSymbol);
        ASSERT_TRUE(editor.pumpUntil([&] { return editor.statusFields[0].rfind(L"Kelto:", 0) == 0 || editor.outputShown(); }, kBound));
    }
    std::string typed = kHelper;
    typed.replace(call, 5, "check");
    EXPECT_EQ(editor.document(files.helper).text, typed) << "what the user typed stays";
    EXPECT_EQ(editor.document(files.main).text, kMain) << "refused as a whole";
    EXPECT_EQ(editor.statusFields[0], L"Kelto: nothing changed, the document changed meanwhile");
    EXPECT_EQ(serverText(uriOf(L"helper.go")), typed) << "gopls was sent the clone's text before it was asked";
}

TEST_F(EditorPathsTest, AnEditOfADocumentBothViewsShowReachesGoplsOnce) {
    startEditor();
    const int helper = open(L"helper.go", kHelper);
    editor.cloneToOtherView(helper);  // both views show it: each reports every edit
    editor.activateIn(helper, 1);     // the clone shown, as the editor does, then the main view again
    editor.activateIn(helper, 0);
    ASSERT_TRUE(editor.pumpUntil([&] { return sent("textDocument/didOpen").size() == 1; }, kBound));
    // A replacement of the same length, typed where both views show it, reported without the
    // announcement before a deletion (another plugin narrowed the mask): counted twice, it would
    // leave the length as it is and gopls's copy wrong.
    editor.setModEventMask(SC_MOD_INSERTTEXT | SC_MOD_DELETETEXT);
    editor.edit(kHelper.find("func greet"), 10, "func hello");
    script(editsPath, {{"textDocument/formatting", json::array()}, {"textDocument/codeAction", json::array()}});
    editor.runCommand(kFormatFile);
    ASSERT_TRUE(editor.pumpUntil([&] { return sent("textDocument/formatting").size() == 1; }, kBound));
    EXPECT_EQ(serverText(uriOf(L"helper.go"), "textDocument/formatting"), editor.document(helper).text);
    EXPECT_EQ(editor.document(helper).text, "package main\n\nfunc use() { greet() }\n\nfunc hello() {}\n");
}

TEST_F(EditorPathsTest, AClosingCloneLeavesTheDocumentOpenInGoplsAndFollowed) {
    startEditor();
    const int helper = open(L"helper.go", kHelper);
    editor.cloneToOtherView(helper);
    ASSERT_TRUE(editor.pumpUntil([&] { return sent("textDocument/didOpen").size() == 1; }, kBound));

    editor.closeIn(helper, 1);  // only the clone: NPPN_FILEBEFORECLOSE, no NPPN_FILECLOSED
    settle();
    EXPECT_EQ(closes(uriOf(L"helper.go")), 0u);
    editor.activate(helper);
    editor.edit(0, 0, "// kept\n");
    script(editsPath, {{"textDocument/formatting", json::array()}, {"textDocument/codeAction", json::array()}});
    editor.runCommand(kFormatFile);  // any request sends what changed first
    ASSERT_TRUE(editor.pumpUntil([&] { return serverText(uriOf(L"helper.go")) == "// kept\n" + kHelper; }, kBound));

    editor.closeIn(helper, 0);  // the last view: the document closes
    ASSERT_TRUE(editor.pumpUntil([&] { return closes(uriOf(L"helper.go")) == 1; }, kBound));
}

TEST_F(EditorPathsTest, ARenamedFileIsReopenedUnderItsNewNameAndARenameNamingTheOldOneChangesNothing) {
    startEditor();
    const int helper = open(L"helper.go", kHelper);
    const int main = open(L"main.go", kMain, static_cast<intptr_t>(kMain.find("greet")));
    ASSERT_TRUE(editor.pumpUntil([&] { return sent("textDocument/didOpen").size() == 2; }, kBound));

    // helper.go becomes util.go: closed under the old name, opened under the new one.
    editor.activate(helper);
    ASSERT_TRUE(editor.renameFile(helper, pathOf(L"util.go")));
    ASSERT_TRUE(editor.pumpUntil([&] { return closes(uriOf(L"helper.go")) == 1 && sentVersion(uriOf(L"util.go")) > 0; }, kBound));
    EXPECT_EQ(serverText(uriOf(L"util.go")), kHelper);
    // Then out of Go: util.go.off is no Go file, and gopls keeps no copy of it.
    ASSERT_TRUE(editor.renameFile(helper, pathOf(L"util.go.off")));
    ASSERT_TRUE(editor.pumpUntil([&] { return closes(uriOf(L"util.go")) == 1; }, kBound));
    editor.activate(main);

    // A gopls that still names the old file: nothing changes, and the editor is never asked to
    // open a file that is not there (it would offer to create it).
    script(editsPath, {
        {"textDocument/prepareRename", {{"range", range(2, 14, 2, 19)}, {"placeholder", "greet"}}},
        {"textDocument/rename",
         {{"documentChanges", json::array({
              documentEdit("$DOC", "$SENT", json::array({textEdit(range(2, 14, 2, 19), "welcome")})),
              documentEdit(uriOf(L"helper.go"), 1, json::array({textEdit(range(4, 5, 4, 10), "welcome")})),
          })}}},
    });
    {
        RenameAnswerer answerer(L"welcome");
        editor.runCommand(kRenameSymbol);
        ASSERT_TRUE(editor.pumpUntil([&] { return editor.statusFields[0].rfind(L"Kelto:", 0) == 0 || editor.outputShown(); }, kBound));
    }
    EXPECT_EQ(editor.document(main).text, kMain) << "refused as a whole, not applied half";
    EXPECT_TRUE(editor.createQuestions.empty());
    EXPECT_EQ(findDocument(pathOf(L"helper.go")), -1);
}

TEST_F(EditorPathsTest, ReplaceAllIsSentToGoplsAndAnEditOfAHiddenReplacedDocumentIsRefused) {
    startEditor();
    const std::string helperText = "package main\n\nfunc greet(n int32) {}\n";
    const int helper = open(L"helper.go", helperText);
    const int main = open(L"main.go", "package main\n\nvar n int32\n\nfunc main() { greet(n) }\n", 30);
    ASSERT_TRUE(editor.pumpUntil([&] { return sent("textDocument/didOpen").size() == 2; }, kBound));
    const int helperOpenedAs = sentVersion(uriOf(L"helper.go"));

    // In the current document: sent at once, though no SCN_MODIFIED described it.
    ASSERT_EQ(editor.replaceAll(main, "int32", "int64"), 1);
    ASSERT_TRUE(editor.pumpUntil([&] { return serverText(uriOf(L"main.go")) == editor.document(main).text; }, kBound));

    // In a tab no view shows: gopls cannot be sent it until it is shown, and no edit made for its
    // old text lands on it meanwhile.
    ASSERT_EQ(editor.replaceAll(helper, "int32", "int64"), 1);
    script(editsPath, {
        {"textDocument/prepareRename", {{"range", range(4, 14, 4, 19)}, {"placeholder", "greet"}}},
        {"textDocument/rename",
         {{"documentChanges", json::array({
              documentEdit("$DOC", "$SENT", json::array({textEdit(range(4, 14, 4, 19), "welcome")})),
              documentEdit(uriOf(L"helper.go"), helperOpenedAs, json::array({textEdit(range(2, 5, 2, 10), "welcome")})),
          })}}},
    });
    editor.current().caret = 43;  // on greet(n)
    {
        RenameAnswerer answerer(L"welcome");
        editor.runCommand(kRenameSymbol);
        ASSERT_TRUE(editor.pumpUntil([&] { return editor.statusFields[0].rfind(L"Kelto:", 0) == 0 || editor.outputShown(); }, kBound));
    }
    EXPECT_EQ(editor.document(helper).text, "package main\n\nfunc greet(n int64) {}\n");
    EXPECT_EQ(editor.statusFields[0], L"Kelto: nothing changed, the document changed meanwhile");
    // Shown again, it is compared whole and sent.
    editor.activate(helper);
    ASSERT_TRUE(editor.pumpUntil([&] { return serverText(uriOf(L"helper.go")) == editor.document(helper).text; }, kBound));
}

TEST_F(EditorPathsTest, ADocumentThatOutgrowsWhatIsSentLosesItsMarks) {
    script(diagnosticsPath, json::array({{{"uri", "$DOC"}, {"diagnostics", json::array({
        {{"range", range(2, 14, 2, 19)}, {"severity", 1}, {"message", "undefined: greet"}}})}}}));
    startEditor();
    const int main = open(L"main.go", kMain);
    ASSERT_TRUE(editor.pumpUntil([&] { return !editor.indicatorRuns(main, kFallbackError).empty(); }, kBound));
    ASSERT_FALSE(editor.document(main).eolAnnotations().empty());

    editor.edit(editor.document(main).text.size(), 0, "// " + std::string(9 * 1024 * 1024, 'x') + "\n");
    editor.runCommand(kFormatFile);
    ASSERT_TRUE(editor.pumpUntil([&] { return editor.statusFields[0] == L"gopls: not used for this file (over 8 MiB)"; }, kBound));
    EXPECT_TRUE(editor.indicatorRuns(main, kFallbackError).empty()) << "no squiggle of gopls's stays";
    EXPECT_TRUE(editor.document(main).eolAnnotations().empty()) << "nor its text at the line's end";
    EXPECT_EQ(closes(uriOf(L"main.go")), 1u);
}

TEST_F(EditorPathsTest, GoplsLostWhileACommandPreparesItsDocumentFailsTheCommandQuietly) {
    // Every request outlives a bound of 1 ms: each send may find gopls stalled and lost, which
    // forgets every document in the middle of sending a large one.
    env.set(L"KELTO_LSP_STALL_MS", L"1");
    startEditor();
    std::string large = kMain;
    large += "// " + std::string(2 * 1024 * 1024, 'y') + "\n";
    const int main = open(L"main.go", large);
    for (int round = 0; round < 6; ++round) {
        editor.edit(0, 0, "\n");
        editor.runCommand(kFormatFile);
        editor.runCommand(kRenameSymbol);
        settle(50);
    }
    EXPECT_EQ(editor.document(main).text.substr(0, 6), "\n\n\n\n\n\n") << "the editor lived on, its text as typed";
}

}  // namespace
