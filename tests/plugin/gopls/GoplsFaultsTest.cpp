// Completion through a language server, against the fake gopls.exe: what is sent and when, what
// is shown and when it is dropped, and a server that is silent, slow, crashes, writes garbage,
// exits at the start or never answers its shutdown.

#include "GoplsFixture.h"

#include <chrono>
#include <map>

namespace {

using nlohmann::json;
using Clock = std::chrono::steady_clock;

constexpr DWORD kBound = 20000;  // a generous bound for what a fake server answers at once

const std::string kStart = "package main\n\nimport \"fmt\"\n\nfunc main() {\n\t";

class GoplsFaultsTest : public GoplsTest {
protected:
    // A Go document in a GOPATH tree below the work folder, current, with the caret at its end.
    void openGoFile(const std::string& text) {
        path = work + L"\\src\\hello\\main.go";
        editor.addDocument(path, text);
        editor.activate(0);
    }
    std::wstring path;
};

TEST_F(GoplsFaultsTest, StartedEarlySentInFullAnsweredAfterTheKeystroke) {
    startEditor();
    openGoFile(kStart + "fmt");
    // Started when the Go document became current, before anything was asked.
    ASSERT_TRUE(editor.pumpUntil([&] { return sent("textDocument/didOpen").size() == 1; }, kBound));
    const json initialize = sent("initialize").at(0);
    EXPECT_EQ(initialize["params"]["rootUri"], "file:///" + narrow(work).substr(0, 2) + "/" +
                                                   [&] {
                                                       std::string rest = narrow(work).substr(3);
                                                       for (char& c : rest) c = c == '\\' ? '/' : c;
                                                       return rest;
                                                   }());
    EXPECT_EQ(sent("initialized").size(), 1u);
    const json open = sent("textDocument/didOpen").at(0)["params"]["textDocument"];
    EXPECT_EQ(open["text"], kStart + "fmt");
    EXPECT_EQ(open["languageId"], "go");

    editor.type(".");
    // Nothing is shown while the editor handles the keystroke: only when the answer arrives.
    EXPECT_TRUE(lists().empty());
    ASSERT_TRUE(waitForList(kBound));
    EXPECT_EQ(lists()[0].bytes, "Println\nPrintf");
    EXPECT_EQ(lists()[0].wParam, 0u);
    EXPECT_EQ(editor.count(SCI_AUTOCSETSEPARATOR), 1);
    const json change = sent("textDocument/didChange").at(0)["params"];
    EXPECT_EQ(change["contentChanges"][0]["text"], kStart + "fmt.");
    EXPECT_GT(change["textDocument"]["version"].get<int>(), open["version"].get<int>());
    const json completion = sent("textDocument/completion").at(0)["params"];
    EXPECT_EQ(completion["position"], json({{"line", 5}, {"character", 5}}));
    EXPECT_EQ(completion["textDocument"]["uri"], open["uri"]);
    // No save: gopls reads the editor's text.
    EXPECT_EQ(editor.count(NPPM_SAVECURRENTFILE), 0);

    // The call tip, with its parameter highlighted, at the call's "(".
    editor.clearLog();
    editor.type("Println(");
    ASSERT_TRUE(editor.pumpUntil([&] { return editor.count(SCI_CALLTIPSETHLT) == 1; }, kBound));
    ASSERT_EQ(tips().size(), 1u);
    EXPECT_EQ(tips()[0].bytes, "Println(a ...any) (n int, err error)");
    EXPECT_EQ(static_cast<intptr_t>(tips()[0].wParam), editor.current().caret - 1);
    const LoggedMessage highlight = editor.messages(SCI_CALLTIPSETHLT)[0];
    EXPECT_EQ(highlight.wParam, 8u);
    EXPECT_EQ(highlight.lParam, 16);
    EXPECT_LT(editor.lastIndex(SCI_CALLTIPSHOW), editor.lastIndex(SCI_CALLTIPSETHLT));

    // A file of another module becomes a further root; closing a document is told.
    const std::wstring other = work + L"\\modb";
    CreateDirectoryW(other.c_str(), nullptr);
    ASSERT_TRUE(writeFileBytes(other + L"\\go.mod", "module modb\n"));
    editor.addDocument(other + L"\\b.go", "package modb\n");
    editor.activate(1);
    editor.closeIn(0, 0);
    ASSERT_TRUE(editor.pumpUntil([&] { return sent("textDocument/didClose").size() == 1; }, kBound));
    const json folders = sent("workspace/didChangeWorkspaceFolders").at(0)["params"]["event"]["added"];
    ASSERT_EQ(folders.size(), 1u);
    EXPECT_NE(folders[0]["uri"].get<std::string>().find("/modb"), std::string::npos);
    EXPECT_EQ(sent("textDocument/didClose")[0]["params"]["textDocument"]["uri"], open["uri"]);

    // The editor's shutdown ends the server politely.
    const DWORD pid = serverRuns().at(0);
    editor.shutdown();
    EXPECT_EQ(sent("shutdown").size(), 1u);
    EXPECT_EQ(sent("exit").size(), 1u);
    EXPECT_TRUE(waitForExit(pid, 5000));
    editor.unload();
}

TEST_F(GoplsFaultsTest, ASilentServerNeverHoldsTheEditorAndIsCancelled) {
    env.set(L"KELTO_FAKE_LSP_FAULT", L"silent");
    startEditor();
    openGoFile(kStart + "fmt");
    ASSERT_TRUE(editor.pumpUntil([&] { return sent("textDocument/didOpen").size() == 1; }, kBound));
    const auto before = Clock::now();
    editor.type(".");
    // gocode would be waited for up to 2 s; the request is only sent.
    EXPECT_LT(Clock::now() - before, std::chrono::milliseconds(1500));
    ASSERT_TRUE(editor.pumpUntil([&] { return sent("textDocument/completion").size() == 1; }, kBound));
    const int64_t first = sent("textDocument/completion")[0]["id"];
    // A newer request of the same kind supersedes the older one.
    editor.type(".");
    ASSERT_TRUE(editor.pumpUntil([&] { return sent("$/cancelRequest").size() >= 1; }, kBound));
    EXPECT_EQ(sent("$/cancelRequest")[0]["params"]["id"], first);
    EXPECT_TRUE(lists().empty());
    EXPECT_EQ(readFakeToolLog(gocodeLogPath).size(), 0u);  // gocode is not asked instead
}

TEST_F(GoplsFaultsTest, AnAnswerIsShownOnlyWhereItWasAsked) {
    env.set(L"KELTO_FAKE_LSP_FAULT", L"late");
    env.set(L"KELTO_FAKE_LSP_DELAY_MS", L"1500");
    startEditor();
    openGoFile(kStart + "fmt");
    ASSERT_TRUE(editor.pumpUntil([&] { return sent("textDocument/didOpen").size() == 1; }, kBound));

    // The caret moved back (a click: no keystroke) before the answer came: dropped on arrival.
    editor.type(".");
    editor.current().caret -= 1;
    ASSERT_TRUE(editor.pumpUntil([&] { return logged("answered 2"); }, kBound));
    editor.pumpUntil([] { return false; }, 500);  // what arrived is handled
    EXPECT_TRUE(lists().empty());

    // A blank typed: the pending request is cancelled.
    editor.current().caret = static_cast<intptr_t>(editor.current().text.size());
    editor.type(".");
    editor.type(" ");
    ASSERT_TRUE(editor.pumpUntil([&] { return sent("$/cancelRequest").size() == 1; }, kBound));
    ASSERT_TRUE(editor.pumpUntil([&] { return logged("answered 3"); }, kBound));
    editor.pumpUntil([] { return false; }, 500);
    EXPECT_TRUE(lists().empty());

    // A name typed on meanwhile: shown, the typed bytes as the prefix.
    editor.edit(editor.current().text.size() - 1, 1, "");  // the blank taken back
    editor.type(".");
    editor.type("Pr");
    ASSERT_TRUE(waitForList(kBound));
    EXPECT_EQ(lists()[0].wParam, 2u);
    EXPECT_EQ(lists()[0].bytes, "Println\nPrintf");
}

TEST_F(GoplsFaultsTest, TheSecondViewsDocumentIsNeitherSentNorAsked) {
    // The plugin reads text and caret from the main view: a document current in the second view
    // must not reach gopls under its own name with what the main view holds.
    startEditor();
    openGoFile(kStart + "fmt");
    ASSERT_TRUE(editor.pumpUntil([&] { return sent("textDocument/didOpen").size() == 1; }, kBound));
    const std::wstring other = work + L"\\src\\hello\\other.go";
    const int second = editor.addDocument(other, "package main\n\nfunc other() {\n\tfmt", -1, 1);
    editor.activate(second);
    editor.type(".");
    editor.type("(");
    editor.pumpUntil([] { return false; }, 500);
    EXPECT_EQ(sent("textDocument/didOpen").size(), 1u);
    EXPECT_TRUE(sent("textDocument/didChange").empty());
    EXPECT_TRUE(sent("textDocument/completion").empty());
    EXPECT_TRUE(sent("textDocument/signatureHelp").empty());
    EXPECT_TRUE(lists().empty());
    EXPECT_TRUE(readFakeToolLog(gocodeLogPath).empty()) << "gocode is not asked in gopls's place either";

    // Back in the main view, the same keystroke is asked and answered.
    editor.activate(0);
    editor.type(".");
    ASSERT_TRUE(waitForList(kBound));
    EXPECT_EQ(sent("textDocument/completion").size(), 1u);
}

TEST_F(GoplsFaultsTest, ADocumentSavedUnderAnotherNameIsClosedUnderTheOld) {
    startEditor();
    openGoFile(kStart + "fmt");
    ASSERT_TRUE(editor.pumpUntil([&] { return sent("textDocument/didOpen").size() == 1; }, kBound));
    const std::string oldUri = sent("textDocument/didOpen").at(0)["params"]["textDocument"]["uri"];
    editor.current().path = work + L"\\src\\hello\\renamed.go";  // Save As
    editor.activate(0);
    ASSERT_TRUE(editor.pumpUntil([&] { return sent("textDocument/didOpen").size() == 2; }, kBound));
    const std::vector<json> closed = sent("textDocument/didClose");
    ASSERT_EQ(closed.size(), 1u);
    EXPECT_EQ(closed[0]["params"]["textDocument"]["uri"], oldUri);
    const std::string newUri = sent("textDocument/didOpen").at(1)["params"]["textDocument"]["uri"];
    EXPECT_NE(newUri, oldUri);
    EXPECT_NE(newUri.find("renamed.go"), std::string::npos);
}

TEST_F(GoplsFaultsTest, ACrashMidFrameIsStartedAgain) {
    env.set(L"KELTO_FAKE_LSP_FAULT", L"crash");
    env.set(L"KELTO_FAKE_LSP_FAULT_RUNS", L"1");
    startEditor();
    openGoFile(kStart + "fmt");
    editor.type(".");
    ASSERT_TRUE(editor.pumpUntil([&] { return logged("crash"); }, kBound));
    ASSERT_TRUE(waitForExit(serverRuns().at(0), kBound));
    editor.type(".");
    ASSERT_TRUE(waitForList(kBound));
    EXPECT_EQ(lists()[0].bytes, "Println\nPrintf");
    EXPECT_EQ(serverRuns().size(), 2u);
    // The new server was sent the document afresh.
    EXPECT_EQ(sent("textDocument/didOpen").size(), 2u);
}

TEST_F(GoplsFaultsTest, AfterThreeRestartsInAMinuteGocodeServes) {
    env.set(L"KELTO_FAKE_LSP_FAULT", L"exit-at-initialize");
    ASSERT_TRUE(writeFileBytes(gocodeAnswerPath, "func,,Println,,func(a ...any) (n int, err error),,fmt\n"));
    startEditor();
    openGoFile(kStart + "fmt");
    // Each server started exits at its initialize; the next "." starts one again, until the bound.
    const auto exits = [&] {
        size_t n = 0;
        for (const std::string& line : lspLog()) n += line == "exit" ? 1 : 0;
        return n;
    };
    for (size_t runs = 1; runs <= 10 && readFakeToolLog(gocodeLogPath).empty(); ++runs) {
        ASSERT_TRUE(editor.pumpUntil([&] { return serverRuns().size() == runs && exits() == runs; }, kBound));
        ASSERT_TRUE(waitForExit(serverRuns().back(), kBound));
        editor.type(".");
    }
    EXPECT_EQ(serverRuns().size(), 4u) << readFileBytes(lspLogPath);  // the first start and three more
    ASSERT_FALSE(readFakeToolLog(gocodeLogPath).empty());
    ASSERT_EQ(lists().size(), 1u);
    EXPECT_EQ(lists()[0].bytes, "Println");
    // gopls is not started again for the rest of the session.
    editor.type(".");
    EXPECT_EQ(serverRuns().size(), 4u);
}

TEST_F(GoplsFaultsTest, AServerThatReadsAndNeverAnswersIsRestartedThenGocodeServes) {
    env.set(L"KELTO_FAKE_LSP_FAULT", L"mute");
    env.set(L"KELTO_LSP_STALL_MS", L"1000");  // the bounds of 30 s and 60 s, shortened
    ASSERT_TRUE(writeFileBytes(gocodeAnswerPath, "func,,Println,,func(a ...any) (n int, err error),,fmt\n"));
    startEditor();
    openGoFile(kStart + "fmt");
    // Each server started reads its initialize and never answers: lost at the bound, the next "."
    // starts one again, until the restarts' bound; then gocode.
    for (size_t runs = 1; runs <= 10 && readFakeToolLog(gocodeLogPath).empty(); ++runs) {
        ASSERT_TRUE(editor.pumpUntil([&] { return serverRuns().size() == runs && !sent("initialize").empty(); }, kBound));
        const auto before = Clock::now();
        ASSERT_TRUE(waitForExit(serverRuns().back(), kBound)) << "the stalled server is ended";
        EXPECT_LT(Clock::now() - before, std::chrono::seconds(10));
        editor.type(".");
    }
    EXPECT_EQ(serverRuns().size(), 4u) << readFileBytes(lspLogPath);
    ASSERT_EQ(readFakeToolLog(gocodeLogPath).size(), 1u);
    ASSERT_EQ(lists().size(), 1u);
    EXPECT_EQ(lists()[0].bytes, "Println");
    EXPECT_TRUE(sent("initialized").empty());
}

TEST_F(GoplsFaultsTest, ARequestLeftQuietLosesTheServerAndTheNextOneAnswers) {
    env.set(L"KELTO_FAKE_LSP_FAULT", L"silent");
    env.set(L"KELTO_FAKE_LSP_FAULT_RUNS", L"1");
    env.set(L"KELTO_LSP_STALL_MS", L"1000");
    startEditor();
    openGoFile(kStart + "fmt");
    ASSERT_TRUE(editor.pumpUntil([&] { return sent("textDocument/didOpen").size() == 1; }, kBound));
    editor.type(".");
    ASSERT_TRUE(editor.pumpUntil([&] { return sent("textDocument/completion").size() == 1; }, kBound));
    ASSERT_TRUE(waitForExit(serverRuns().at(0), kBound)) << "the completion was never answered";
    EXPECT_TRUE(lists().empty());
    editor.type(".");
    ASSERT_TRUE(waitForList(kBound));
    EXPECT_EQ(lists()[0].bytes, "Println\nPrintf");
    EXPECT_EQ(serverRuns().size(), 2u);
    EXPECT_TRUE(readFakeToolLog(gocodeLogPath).empty());
}

TEST_F(GoplsFaultsTest, UntilInitializeIsAnsweredOnlyTheNewestTextIsHeld) {
    env.set(L"KELTO_FAKE_LSP_FAULT", L"slow-initialize");
    env.set(L"KELTO_FAKE_LSP_DELAY_MS", L"1500");
    startEditor();
    openGoFile(kStart + "fmt");
    ASSERT_TRUE(editor.pumpUntil([&] { return !sent("initialize").empty(); }, kBound));
    // Three texts while the server is busy with its initialize: each "." sends the document.
    editor.type(".");
    editor.type("Pr");
    editor.type(".");
    editor.type("x.");
    ASSERT_TRUE(waitForList(kBound));
    const std::vector<json> opened = sent("textDocument/didOpen");
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0]["params"]["textDocument"]["text"], kStart + "fmt.Pr.x.");
    EXPECT_TRUE(sent("textDocument/didChange").empty()) << "the older texts are not sent";
    // The request is asked about that text, after it.
    const std::vector<json> asked = sent("textDocument/completion");
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0]["params"]["position"], json({{"line", 5}, {"character", 10}}));
}

TEST_F(GoplsFaultsTest, GarbageAndOversizedFramesAreDropped) {
    env.set(L"KELTO_FAKE_LSP_FAULT", L"garbage");
    startEditor();
    openGoFile(kStart + "fmt");
    editor.type(".");
    // Past a frame that is no JSON, one that is no UTF-8, an answer to an id never asked, a request
    // of the server's and a frame over 64 MiB, the real answer is shown.
    ASSERT_TRUE(waitForList(120000));
    EXPECT_EQ(lists().size(), 1u);
    EXPECT_EQ(lists()[0].bytes, "Println\nPrintf");
    // The server's own request was answered.
    EXPECT_TRUE(editor.pumpUntil(
        [&] {
            for (const std::string& line : lspLog()) {
                const json message = json::parse(line, nullptr, false);
                if (message.is_object() && message.value("id", json()) == 77 && message.contains("result")) return true;
            }
            return false;
        },
        kBound));
    EXPECT_EQ(serverRuns().size(), 1u);
}

TEST_F(GoplsFaultsTest, ABrokenHeaderRestartsTheConnection) {
    env.set(L"KELTO_FAKE_LSP_FAULT", L"broken-header");
    env.set(L"KELTO_FAKE_LSP_FAULT_RUNS", L"1");
    startEditor();
    openGoFile(kStart + "fmt");
    editor.type(".");
    ASSERT_TRUE(editor.pumpUntil([&] { return logged("broken"); }, kBound));
    // The client ends the server whose stream it can no longer read.
    ASSERT_TRUE(waitForExit(serverRuns().at(0), kBound));
    editor.type(".");
    ASSERT_TRUE(waitForList(kBound));
    EXPECT_EQ(serverRuns().size(), 2u);
}

TEST_F(GoplsFaultsTest, AServerThatNeverAnswersItsShutdownIsEndedInTime) {
    env.set(L"KELTO_FAKE_LSP_FAULT", L"deaf");
    startEditor();
    openGoFile(kStart + "fmt");
    editor.type(".");
    ASSERT_TRUE(waitForList(kBound));
    const DWORD pid = serverRuns().at(0);
    const auto before = Clock::now();
    editor.shutdown();
    EXPECT_LT(Clock::now() - before, std::chrono::seconds(3));
    EXPECT_TRUE(waitForExit(pid, 1000));
    editor.unload();
}

TEST_F(GoplsFaultsTest, WithoutGoplsGocodeServesAndAGoplsInstalledLaterIsFound) {
    const std::wstring later = work + L"\\later";
    CreateDirectoryW(later.c_str(), nullptr);
    env.set(L"PATH", later + L";" + fixturesDirectory() + L"\\gocodebin");
    ASSERT_TRUE(writeFileBytes(gocodeAnswerPath, "func,,Println,,func(a ...any) (n int, err error),,fmt\n"));
    startEditor();
    openGoFile(kStart + "fmt");
    editor.type(".");
    ASSERT_EQ(lists().size(), 1u);  // gocode: waited for, shown at once
    EXPECT_EQ(readFakeToolLog(gocodeLogPath).size(), 1u);
    EXPECT_TRUE(serverRuns().empty());
    ASSERT_TRUE(CopyFileW((fakeGoplsDirectory() + L"\\gopls.exe").c_str(), (later + L"\\gopls.exe").c_str(), FALSE));
    editor.type(".");
    ASSERT_TRUE(waitForList(kBound, 2));
    EXPECT_EQ(lists()[1].bytes, "Println\nPrintf");
    EXPECT_EQ(serverRuns().size(), 1u);
    EXPECT_EQ(readFakeToolLog(gocodeLogPath).size(), 1u);
}

// gopls asks its client things after start-up and answers nothing until each is answered: the
// client answers the requests it knows with what lets the server go on, and any other with an
// error, never with silence.
TEST_F(GoplsFaultsTest, EveryRequestOfTheServersIsAnsweredAnUnknownOneWithAnError) {
    env.set(L"KELTO_FAKE_LSP_FAULT", L"asks");
    startEditor();
    openGoFile(kStart + "fmt");
    editor.type(".");
    ASSERT_TRUE(waitForList(kBound)) << "the server holds its answer until the client has answered it";
    EXPECT_EQ(lists()[0].bytes, "Println\nPrintf");

    std::map<int, json> answers;  // the client's answers to the server's requests, by id
    for (const std::string& line : lspLog()) {
        const json message = json::parse(line, nullptr, false);
        if (!message.is_object() || message.contains("method") || !message.contains("id") ||
            !message["id"].is_number_integer())
            continue;
        answers[message["id"].get<int>()] = message;
    }
    struct Expected {
        int id;
        const char* request;
    };
    for (const Expected& e : {Expected{101, "window/workDoneProgress/create"}, Expected{102, "workspace/configuration"},
                              Expected{103, "client/registerCapability"}}) {
        ASSERT_EQ(answers.count(e.id), 1u) << e.request;
        EXPECT_TRUE(answers[e.id].contains("result")) << e.request << ": " << answers[e.id].dump();
        EXPECT_FALSE(answers[e.id].contains("error")) << e.request << ": " << answers[e.id].dump();
    }
    // workspace/configuration: one value for each item asked; for the gopls section with no
    // settings of the user's, an empty object (the server's defaults).
    EXPECT_EQ(answers[102]["result"], json::array({json::object(), json::object()})) << answers[102].dump();
    ASSERT_EQ(answers.count(104), 1u) << "a request the client does not know still gets an answer";
    ASSERT_TRUE(answers[104].contains("error")) << answers[104].dump();
    EXPECT_EQ(answers[104]["error"].value("code", 0), -32601) << answers[104].dump();
    EXPECT_FALSE(answers[104].contains("result"));
    EXPECT_EQ(serverRuns().size(), 1u);
}

}  // namespace
