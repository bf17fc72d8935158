// A text and a language server's edits of it -> the placed replacements and the text after.
// Input: the text, a NUL, then the edits: each four bytes (start line, start unit, end line, end
// unit, as small numbers) and a byte giving the length of its new text, which follows.

#include "FuzzInput.h"

#include "edits/WorkspaceEdit.h"

#include <algorithm>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    const size_t split = input.find('\0');
    const std::string text = input.substr(0, split);
    std::vector<ServerTextEdit> edits;
    for (size_t at = split == std::string::npos ? size : split + 1; at + 5 <= size;) {
        ServerTextEdit edit;
        edit.start = {data[at] % 16u, data[at + 1] % 32u};
        edit.end = {data[at + 2] % 16u, data[at + 3] % 32u};
        const size_t length = std::min<size_t>(data[at + 4] % 8u, size - at - 5);
        edit.newText = input.substr(at + 5, length);
        edits.push_back(std::move(edit));
        at += 5 + length;
    }
    std::vector<ByteReplacement> placed;
    const EditProblem problem = placeEdits(text, edits, placed);
    if (problem != EditProblem::kNone) {
        FUZZ_CHECK(placed.empty());
        FUZZ_CHECK(problem == EditProblem::kOverlapping || problem == EditProblem::kMalformed);
        return 0;
    }
    // In order, apart, inside the text, on character boundaries; applied last first they give
    // what applying them in one pass gives.
    FUZZ_CHECK(placed.size() == edits.size());
    const LineTable lines(text);
    std::string lastFirst = text;
    for (size_t i = 0; i < placed.size(); ++i) {
        FUZZ_CHECK(placed[i].start <= placed[i].end && placed[i].end <= text.size());
        FUZZ_CHECK(lines.offsetOf(lines.positionOf(placed[i].start)) == placed[i].start);
        if (i > 0) FUZZ_CHECK(placed[i - 1].end <= placed[i].start);
    }
    for (auto it = placed.rbegin(); it != placed.rend(); ++it) lastFirst.replace(it->start, it->end - it->start, it->text);
    const std::string after = applyReplacements(text, placed);
    FUZZ_CHECK(after == lastFirst);
    if (edits.empty()) FUZZ_CHECK(after == text);

    // Each place is where its replacement starts in the text after, with or without a line index.
    const std::vector<TextPlace> places = placesAfter(text, placed);
    FUZZ_CHECK(places.size() == placed.size());
    size_t shift = 0;
    for (size_t i = 0; i < placed.size(); ++i) {
        const size_t startAfter = placed[i].start + shift;
        const std::string_view before(after.data(), startAfter);
        const size_t lineStart = before.rfind('\n') == std::string_view::npos ? 0 : before.rfind('\n') + 1;
        FUZZ_CHECK(places[i].line == static_cast<size_t>(std::count(before.begin(), before.end(), '\n')) + 1);
        FUZZ_CHECK(places[i].column == startAfter - lineStart + 1);
        shift = startAfter + placed[i].text.size() - placed[i].end;
    }
    std::vector<ByteReplacement> indexed;
    FUZZ_CHECK(placeEdits(text, edits, indexed, [&lines](const LspPosition& p) { return lines.offsetOf(p); }) == EditProblem::kNone);
    FUZZ_CHECK(indexed == placed);
    FUZZ_CHECK(placesAfter(text, indexed, [&lines](const LspPosition& p) { return lines.offsetOf(p); }) == places);

    // The same edits as a workspace edit: the same text after, or the same refusal.
    nlohmann::json list = nlohmann::json::array();
    for (const ServerTextEdit& edit : edits) {
        list.push_back({{"range", {{"start", {{"line", edit.start.line}, {"character", edit.start.character}}},
                                   {"end", {{"line", edit.end.line}, {"character", edit.end.character}}}}},
                        {"newText", edit.newText}});
    }
    std::vector<PlannedDocument> plan;
    const EditProblem planned = planWorkspaceEdit({{"changes", {{"file:///a.go", list}}}}, [&](const std::string&, ServerText& server) {
        server = ServerText{true, 1, false, text};
        return true;
    }, plan);
    FUZZ_CHECK(planned == EditProblem::kNone);
    FUZZ_CHECK(plan.empty() == edits.empty());
    if (!plan.empty()) FUZZ_CHECK(applyReplacements(text, plan[0].replacements) == after);
    return 0;
}
