// The editor thread's cost of applying a 1,000-edit rename (a workspace edit of gopls's) in a
// 50,000-line document through the edit engine, divided by one SCI_GETLENGTH round trip (a message
// sent to the view and answered) times the number of edits, both measured in this run: target
// below 3. The engine reads, checks and places the edits and hands them to the stand-in editor's
// view; the time the stand-in spends on its own handling of each edit (its text model is a string
// with undo copies, which a real editor keeps its own way) is left out. The edit arrives as gopls's
// answer does: its text read by the client's own parser just before, which runs on the reader
// thread and so is not timed here. The text gopls has comes with its line starts, as the document
// sync keeps them. Best of the rounds, subject and reference interleaved; the rename and its
// reverse alternate.
//   bench_edits [rounds]     (default 9)

#include "BenchClock.h"
#include "StandInEditor.h"

#include "docsync/ServerCopy.h"
#include "edits/ViewEdits.h"
#include "lsp/JsonRpc.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

constexpr double kTarget = 3.0;
constexpr int kLines = 50000;
constexpr int kEdits = 1000;
const char kUri[] = "file:///C:/bench/main.go";

volatile LRESULT sink = 0;

// 50,000 lines, with non-ASCII text; every 50th line uses the name: 1,000 uses.
std::string document(const std::string& name) {
    std::string text = "package main\n";
    for (int line = 1; line < kLines; ++line) {
        if (line % 50 == 1) {
            text += "\tx" + std::to_string(line) + " := " + name + "(\"d\xC3\xA9j\xC3\xA0 \xF0\x9F\x98\x80\")\n";
        } else {
            text += "// line " + std::to_string(line) + " caf\xC3\xA9\n";
        }
    }
    return text;
}

// Each use of `from` renamed `to`, in gopls's terms (lines and UTF-16 units).
nlohmann::json renameEdit(const std::string& text, const std::string& from, const std::string& to) {
    nlohmann::json edits = nlohmann::json::array();
    size_t line = 0, lineStart = 0;
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + from.size())) {
        for (size_t i = text.find('\n', lineStart); i != std::string::npos && i < at; i = text.find('\n', lineStart)) {
            ++line;
            lineStart = i + 1;
        }
        const size_t unit = at - lineStart;  // ASCII before the name on its line
        edits.push_back({{"range", {{"start", {{"line", line}, {"character", unit}}}, {"end", {{"line", line}, {"character", unit + from.size()}}}}},
                         {"newText", to}});
    }
    return {{"changes", {{kUri, edits}}}};
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 9;
    StandInEditor editor;
    const std::string oldText = document("oldName");
    const std::string newText = document("renamedName");
    const nlohmann::json forward = renameEdit(oldText, "oldName", "renamedName");
    const nlohmann::json backward = renameEdit(newText, "renamedName", "oldName");
    if (forward["changes"][kUri].size() != static_cast<size_t>(kEdits)) {
        std::printf("bench_edits: the rename has %zu edits\n", forward["changes"][kUri].size());
        return 1;
    }
    // gopls's answers, as sent.
    const std::string answers[2] = {nlohmann::json{{"jsonrpc", "2.0"}, {"id", 7}, {"result", forward}}.dump(),
                                    nlohmann::json{{"jsonrpc", "2.0"}, {"id", 8}, {"result", backward}}.dump()};
    editor.addDocument(L"C:\\bench\\main.go", oldText, 0);
    editor.setCurrent(0);
    editor.keepLog = false;  // the stand-in's own record of each edit message is not the editor's cost
    const NppHost host(NppData{editor.mainWindow, editor.mainView, editor.secondView});
    int version = 1;
    // The document sync keeps its copy of each text with the copy's line starts; so does this.
    const ServerCopy oldCopy(oldText), newCopy(newText);
    const SentDocuments sent = [&](const std::string&, SentDocument& document) {
        const ServerCopy& copy = version % 2 == 1 ? oldCopy : newCopy;
        document = SentDocument{1, version, false, copy.text(),
                                [&copy](const LspPosition& position) { return copy.offsetOf(position); }};
        return true;
    };
    const size_t edits = forward["changes"][kUri].size();

    double best = 1e9, reference = 1e9;
    for (int round = 0; round < rounds; ++round) {
        double start = secondsNow();
        for (size_t i = 0; i < edits; ++i) sink = sink + SendMessageW(editor.mainView, SCI_GETLENGTH, 0, 0);
        reference = std::min(reference, secondsNow() - start);

        const bool there = round % 2 == 0;
        const IncomingMessage answer = parseIncoming(answers[there ? 0 : 1]);
        const double modelBefore = editor.textModelSeconds;
        start = secondsNow();
        const AppliedEdit applied = applyWorkspaceEdit(host, answer.result, sent);
        const double took = secondsNow() - start - (editor.textModelSeconds - modelBefore);
        ++version;
        if (!applied.applied || editor.current().text != (there ? newText : oldText)) {
            std::printf("bench_edits: the rename was not applied as it should be\n");
            return 1;
        }
        best = std::min(best, took);
    }
    const double ratio = best / reference;
    std::printf("bench_edits: %zu-edit rename in a %d-line document: %.2f ms of the editor thread (the stand-in's "
                "own edit work left out), %zu SCI_GETLENGTH round trips %.2f ms: ratio %.2f (target < %.1f)\n",
                edits, kLines, best * 1000, edits, reference * 1000, ratio, kTarget);
    return ratio < kTarget ? 0 : 1;
}
