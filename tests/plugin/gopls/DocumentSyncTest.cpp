// What gopls is sent of the documents, through the real Kelto.dll with the fake gopls.exe, which
// logs every message it reads: typed text as range changes built from the view's SCN_MODIFIED, no
// text read when nothing changed, and the whole text when the edits cannot be followed (a mod
// event mask another plugin narrowed, a reload from disk) or the server takes whole texts only.

#include "GoplsFixture.h"

#include <map>
#include <string>
#include <vector>

namespace {

using nlohmann::json;

constexpr DWORD kBound = 20000;
constexpr int kGoToDefinition = 7;

// Line 3 ends in CR LF and holds "😀" (4 bytes, 2 UTF-16 units); line 4 is a tab.
const std::string kDocument = "package main\n\nfunc main() {\n\ts := \"\xF0\x9F\x98\x80\"\r\n\t\n}\n";

json change(int l1, int c1, int l2, int c2, const std::string& text) {
    return {{"range", {{"start", {{"line", l1}, {"character", c1}}}, {"end", {{"line", l2}, {"character", c2}}}}},
            {"text", text}};
}

class DocumentSyncTest : public GoplsTest {
protected:
    void SetUp() override {
        GoplsTest::SetUp();
        path = work + L"\\src\\hello\\main.go";
        ASSERT_TRUE(makeDirectories(work + L"\\src\\hello"));
        ASSERT_TRUE(writeFileBytes(path, kDocument));
    }
    void openDocument() {
        startEditor();
        editor.addDocument(path, kDocument, static_cast<intptr_t>(kDocument.find("\t\n}") + 1));
        editor.activate(0);
        ASSERT_TRUE(editor.pumpUntil([&] { return sent("textDocument/didOpen").size() == 1; }, kBound));
        EXPECT_EQ(sent("textDocument/didOpen")[0]["params"]["textDocument"]["text"], kDocument);
    }
    // The contentChanges of the n-th didChange, once the server has read it.
    json changes(size_t n) {
        EXPECT_TRUE(editor.pumpUntil([&] { return sent("textDocument/didChange").size() > n; }, kBound)) << n;
        const std::vector<json> all = sent("textDocument/didChange");
        return all.size() > n ? all[n]["params"]["contentChanges"] : json();
    }
    void askForDefinition() { editor.runCommand(kGoToDefinition); }
    // With the fake go.exe: main.go and a second file of the package open, both sent, main.go current.
    void openWithSecond(const std::wstring& second) {
        env.set(L"GOBIN", fixturesDirectory() + L"\\gobin");
        ASSERT_TRUE(writeFileBytes(second, "package main\n"));
        startEditor();
        mainIndex = editor.addDocument(path, kDocument, 0);
        secondIndex = editor.addDocument(second, "package main\n", 0);
        editor.activate(secondIndex);
        editor.activate(mainIndex);
        ASSERT_TRUE(editor.pumpUntil([&] { return sent("textDocument/didOpen").size() == 2; }, kBound));
    }
    int mainIndex = -1, secondIndex = -1;
    std::wstring path;
};

TEST_F(DocumentSyncTest, TypedTextGoesAsRangeChangesAndAnUnchangedDocumentIsNotRead) {
    env.set(L"KELTO_FAKE_LSP_SYNC", L"2");
    openDocument();
    editor.clearLog();

    // Typing: the bytes of four SCN_MODIFIED insertions, sent as one change before the request.
    editor.type("fmt.");
    EXPECT_EQ(changes(0), json::array({change(4, 1, 4, 1, "fmt.")}));
    ASSERT_TRUE(editor.pumpUntil([&] { return sent("textDocument/completion").size() == 1; }, kBound));
    EXPECT_EQ(sent("textDocument/completion")[0]["params"]["position"], json({{"line", 4}, {"character", 5}}));
    EXPECT_EQ(editor.received[SCI_GETTEXT], 0) << "the edits were followed: no whole text read";
    // Asked again with nothing changed (the call tip after ".", a definition): nothing more is sent
    // and nothing read.
    askForDefinition();
    ASSERT_TRUE(editor.pumpUntil([&] { return sent("textDocument/definition").size() == 1; }, kBound));
    EXPECT_EQ(sent("textDocument/didChange").size(), 1u);
    EXPECT_EQ(editor.received[SCI_GETTEXT], 0);
    const int firstVersion = sent("textDocument/didChange")[0]["params"]["textDocument"]["version"];

    // An insertion before the 4-byte character and a deletion of the line end that joins line 4
    // onto line 3: each range counts UTF-16 units of the text before it.
    editor.edit(kDocument.find("\xF0"), 0, "\xC3\xA9");
    editor.edit(editor.current().text.find("\r\n\tfmt."), 7, "");
    askForDefinition();
    EXPECT_EQ(changes(1), json::array({change(3, 7, 3, 7, "\xC3\xA9"), change(3, 11, 4, 5, "")}));
    EXPECT_GT(sent("textDocument/didChange")[1]["params"]["textDocument"]["version"].get<int>(), firstVersion);
    EXPECT_EQ(editor.received[SCI_GETTEXT], 0);

    // Another plugin narrowed the mask. Without the announcements of deletions, a deletion is
    // taken once it is done; without the deletions themselves, the whole text goes.
    editor.setModEventMask(SC_MOD_INSERTTEXT | SC_MOD_DELETETEXT);
    editor.edit(0, 8, "");
    askForDefinition();
    EXPECT_EQ(changes(2), json::array({change(0, 0, 0, 8, "")}));
    editor.setModEventMask(SC_MOD_INSERTTEXT);
    editor.edit(0, 4, "");
    editor.setModEventMask(0x7FFFFF);
    askForDefinition();
    EXPECT_EQ(changes(3), json::array({{{"text", editor.current().text}}}));

    // The editor reloads the document from its file: the whole text.
    const std::string onDisk = "package main\n\nfunc main() {}\n";
    ASSERT_TRUE(writeFileBytes(path, onDisk));
    editor.reloadFromDisk(0);
    EXPECT_EQ(changes(4), json::array({{{"text", onDisk}}}));
}

// A change of many places at once (a rename, a formatting) goes as the whole text past 256 edits,
// which the server takes in one pass instead of applying each change to its text in turn.
TEST_F(DocumentSyncTest, PastTwoHundredFiftySixEditsInOneSendTheWholeTextGoes) {
    env.set(L"KELTO_FAKE_LSP_SYNC", L"2");
    openDocument();
    size_t sends = 0;
    for (const size_t edits : {256u, 257u}) {
        SCOPED_TRACE(edits);
        for (size_t i = 0; i < edits; ++i) editor.edit(0, 0, "x");  // each one an edit of its own
        askForDefinition();
        const json sentChanges = changes(sends++);
        if (edits <= 256) {
            ASSERT_EQ(sentChanges.size(), edits);
            EXPECT_EQ(sentChanges[0], change(0, 0, 0, 0, "x"));
            EXPECT_EQ(sentChanges[edits - 1], change(0, 0, 0, 0, "x"));
        } else {
            EXPECT_EQ(sentChanges, json::array({{{"text", editor.current().text}}}));
        }
    }
    // The copy is the text: the next edit goes as a range again, counted in the new text.
    editor.edit(editor.current().text.find("func"), 0, "// ");
    askForDefinition();
    EXPECT_EQ(changes(sends), json::array({change(2, 0, 2, 0, "// ")}));
}

TEST_F(DocumentSyncTest, AServerThatTakesWholeTextsGetsTheEditedTextWithoutItBeingRead) {
    env.set(L"KELTO_FAKE_LSP_SYNC", L"1");
    openDocument();
    editor.clearLog();
    editor.type("fmt.");
    EXPECT_EQ(changes(0), json::array({{{"text", editor.current().text}}}));
    EXPECT_EQ(editor.received[SCI_GETTEXT], 0) << "the copy follows the edits";
}

TEST_F(DocumentSyncTest, ADocumentAbove8MiBIsNotSentAndTheLogSaysSo) {
    openDocument();
    const std::wstring large = work + L"\\src\\hello\\large.go";
    const std::string text = "package main\n\n// " + std::string(8 * 1024 * 1024, 'x') + "\n";
    ASSERT_TRUE(writeFileBytes(large, text));
    const int index = editor.addDocument(large, text);
    editor.activate(index);
    EXPECT_EQ(editor.statusFields[0], L"gopls: not used for this file (over 8 MiB)");
    editor.type(".");
    editor.runCommand(kGoToDefinition);
    editor.activate(0);
    askForDefinition();  // asked about the small one: what was sent before it is in the log
    ASSERT_TRUE(editor.pumpUntil([&] { return sent("textDocument/definition").size() == 1; }, kBound));
    EXPECT_EQ(sent("textDocument/didOpen").size(), 1u) << "only the small document";
    EXPECT_TRUE(sent("textDocument/completion").empty());
    EXPECT_TRUE(sent("textDocument/didChange").empty());
    const std::string log = readFileBytes(work + L"\\Kelto-gopls.log");
    EXPECT_NE(log.find("large.go is larger than 8 MiB"), std::string::npos) << log;
}

TEST_F(DocumentSyncTest, AfterGoFmtGoplsHasTheNewTextsAndHearsOfTheFilesNotOpen) {
    env.set(L"KELTO_FAKE_LSP_SYNC", L"2");
    const std::wstring util = work + L"\\src\\hello\\util.go", helper = work + L"\\src\\hello\\helper.go";
    ASSERT_TRUE(writeFileBytes(helper, "package main\n"));
    const std::wstring diagnostics = work + L"\\diagnostics.json";
    env.set(L"KELTO_FAKE_LSP_DIAGNOSTICS", diagnostics);
    ASSERT_TRUE(writeFileBytes(diagnostics, "[]"));
    openWithSecond(util);  // the fake go.exe: its fmt appends a line
    // From now on each text sent gets an error over the word the fake go fmt adds, on line 6.
    ASSERT_TRUE(writeFileBytes(diagnostics, json::array({{{"uri", "$DOC"}, {"diagnostics", json::array({
        {{"range", {{"start", {{"line", 6}, {"character", 3}}}, {"end", {{"line", 6}, {"character", 12}}}}},
         {"severity", 1}, {"message", "formatted"}}})}}}).dump()));
    env.set(L"KELTO_FAKE_REWRITE", path + L";" + util + L";" + helper);

    editor.runCommand(0);  // go fmt
    ASSERT_TRUE(editor.pumpUntil([&] { return !sent("workspace/didChangeWatchedFiles").empty(); }, kBound));
    const json watched = sent("workspace/didChangeWatchedFiles")[0]["params"]["changes"];
    ASSERT_EQ(watched.size(), 1u) << watched.dump();
    EXPECT_EQ(watched[0]["type"], 2) << "changed";
    EXPECT_NE(watched[0]["uri"].get<std::string>().find("/src/hello/helper.go"), std::string::npos) << watched.dump();
    // Both open documents: their new texts, the current one's from the view, the other's from its file.
    ASSERT_TRUE(editor.pumpUntil([&] { return sent("textDocument/didChange").size() == 2; }, kBound));
    std::map<std::string, json> changed;
    for (const json& message : sent("textDocument/didChange")) {
        changed[message["params"]["textDocument"]["uri"]] = message["params"]["contentChanges"];
    }
    const std::string mainUri = sent("textDocument/didOpen")[1]["params"]["textDocument"]["uri"];
    const std::string utilUri = sent("textDocument/didOpen")[0]["params"]["textDocument"]["uri"];
    EXPECT_EQ(changed[mainUri], json::array({{{"text", kDocument + "// formatted\n"}}}));
    EXPECT_EQ(changed[utilUri], json::array({{{"text", "package main\n// formatted\n"}}}));
    // The marks: the diagnostics of the new text, over the word's bytes.
    const size_t word = kDocument.size() + 3;
    ASSERT_TRUE(editor.pumpUntil([&] {
        return editor.indicatorRuns(mainIndex, 9) == std::vector<IndicatorRun>{{word, word + 9}};
    }, kBound));
}

TEST_F(DocumentSyncTest, ADocumentClosedWhileAGoCommandRanIsClosedInGoplsAfterIt) {
    openWithSecond(work + L"\\src\\hello\\other.go");
    // The other document is closed while the command still runs (at the editor's switch back).
    bool closed = false;
    editor.onHostMessageHook = [&](UINT message, WPARAM, LPARAM) {
        if (message != NPPM_SWITCHTOFILE || closed) return;
        closed = true;
        editor.closeIn(secondIndex, editor.document(secondIndex).view);
    };
    editor.runCommand(1);  // go test
    editor.onHostMessageHook = nullptr;
    ASSERT_TRUE(closed);
    ASSERT_TRUE(editor.pumpUntil([&] { return sent("textDocument/didClose").size() == 1; }, kBound));
    EXPECT_EQ(sent("textDocument/didClose")[0]["params"]["textDocument"]["uri"],
              sent("textDocument/didOpen")[0]["params"]["textDocument"]["uri"]);
}

}  // namespace
