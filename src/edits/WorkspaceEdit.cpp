/*
 * Turns a server's JSON edit into byte replacements, or refuses it whole. readWorkspaceEdit parses
 * the JSON into edits per document; planWorkspaceEdit then asks textOf for one document's text
 * after another, compares versions and calls placeEdits, which converts positions to offsets,
 * sorts them and looks for overlaps. applyReplacements and placesAfter take that sorted list with
 * the text from before the edit. They don't check the order again, so the list has to come from
 * placeEdits.
 */
#include "edits/WorkspaceEdit.h"

#include <algorithm>
#include <memory>
#include <set>

namespace {

using nlohmann::json;

// An object's member by its name, or null: one walk over the members, which beats a lookup in
// objects of two or three members, as every edit's are.
const json* member(const json& object, std::string_view name) {
    // get_ref throws when the value is not an object, so callers test is_object() first.
    for (const auto& [key, value] : object.get_ref<const json::object_t&>()) {
        if (key == name) return &value;
    }
    return nullptr;
}

bool before(const LspPosition& a, const LspPosition& b) {
    return a.line < b.line || (a.line == b.line && a.character < b.character);
}

}  // namespace

bool readLspPosition(const json& value, LspPosition& position) {
    if (!value.is_object()) return false;
    const json* line = member(value, "line");
    const json* character = member(value, "character");
    // A line given as 3.0 is a float to the JSON library and is refused. The sign is tested on a
    // signed value, since -1 read as size_t would be a huge line.
    auto whole = [](const json* number) { return number != nullptr && number->is_number_integer() && number->get<int64_t>() >= 0; };
    if (!whole(line) || !whole(character)) return false;
    position = {line->get<size_t>(), character->get<size_t>()};
    return true;
}

bool readLspRange(const json& value, LspPosition& start, LspPosition& end) {
    if (!value.is_object()) return false;
    const json* from = member(value, "start");
    const json* to = member(value, "end");
    return from != nullptr && to != nullptr && readLspPosition(*from, start) && readLspPosition(*to, end);
}

// Adds to edits without clearing it, and leaves the items already read there when a later one is
// bad.
bool readTextEdits(const json& list, std::vector<ServerTextEdit>& edits) {
    if (!list.is_array()) return false;
    edits.reserve(list.size());
    for (const json& item : list) {
        if (!item.is_object()) return false;
        const json* range = member(item, "range");
        const json* text = member(item, "newText");
        ServerTextEdit edit;
        if (range == nullptr || text == nullptr || !text->is_string() || !readLspRange(*range, edit.start, edit.end)) return false;
        edit.newText = text->get_ref<const std::string&>();
        edits.push_back(std::move(edit));
    }
    return true;
}

EditProblem readWorkspaceEdit(const json& edit, std::vector<DocumentEdits>& documents) {
    documents.clear();
    if (!edit.is_object()) return EditProblem::kMalformed;
    std::set<std::string> named;
    const auto changes = edit.find("documentChanges");
    // A null documentChanges falls through to changes, but an empty array ends here as an edit of
    // nothing, even if changes has entries.
    if (changes != edit.end() && !changes->is_null()) {
        if (!changes->is_array()) return EditProblem::kMalformed;
        for (const json& change : *changes) {
            if (!change.is_object()) return EditProblem::kMalformed;
            // Tested before textDocument, which a file operation doesn't carry; otherwise it would
            // be reported as malformed.
            if (change.contains("kind")) return EditProblem::kFileOperation;
            const auto document = change.find("textDocument");
            if (document == change.end() || !document->is_object()) return EditProblem::kMalformed;
            const auto uri = document->find("uri");
            if (uri == document->end() || !uri->is_string()) return EditProblem::kMalformed;
            DocumentEdits edits;
            edits.uri = uri->get<std::string>();
            const auto version = document->find("version");
            if (version != document->end() && !version->is_null()) {
                if (!version->is_number_integer()) return EditProblem::kMalformed;
                edits.versioned = true;
                edits.version = version->get<int64_t>();
            }
            const auto list = change.find("edits");
            if (list == change.end() || !readTextEdits(*list, edits.edits)) return EditProblem::kMalformed;
            if (!named.insert(edits.uri).second) return EditProblem::kMalformed;
            documents.push_back(std::move(edits));
        }
        return EditProblem::kNone;
    }
    const auto byUri = edit.find("changes");
    if (byUri == edit.end() || byUri->is_null()) return EditProblem::kNone;  // an edit of nothing
    if (!byUri->is_object()) return EditProblem::kMalformed;
    for (const auto& [uri, list] : byUri->items()) {
        DocumentEdits edits;
        edits.uri = uri;
        if (!readTextEdits(list, edits.edits)) return EditProblem::kMalformed;
        documents.push_back(std::move(edits));
    }
    return EditProblem::kNone;
}

namespace {

// The text's line index: the one handed over, else a table made now.
class LineIndex {
public:
    LineIndex(std::string_view text, const OffsetOfPosition& offsetOf) : text_(text), offsetOf_(offsetOf) {
        if (!offsetOf_) table_ = std::make_unique<LineTable>(text);
    }
    size_t offsetOf(const LspPosition& position) const { return offsetOf_ ? offsetOf_(position) : table_->offsetOf(position); }
    // The line a position's bytes are on: its own, or the last for one past the last line.
    size_t lineOf(const LspPosition& position, size_t offset) const {
        if (offset < text_.size() || position.line == 0) return position.line;
        if (lastLine_ == kUnknown) lastLine_ = static_cast<size_t>(std::count(text_.begin(), text_.end(), '\n'));
        return std::min(position.line, lastLine_);
    }

private:
    static constexpr size_t kUnknown = static_cast<size_t>(-1);
    std::string_view text_;
    const OffsetOfPosition& offsetOf_;
    std::unique_ptr<LineTable> table_;
    mutable size_t lastLine_ = kUnknown;
};

}  // namespace

EditProblem placeEdits(std::string_view text, const std::vector<ServerTextEdit>& edits,
                       std::vector<ByteReplacement>& placed, const OffsetOfPosition& offsetOf) {
    placed.clear();
    const LineIndex lines(text, offsetOf);
    placed.reserve(edits.size());
    for (const ServerTextEdit& edit : edits) {
        if (before(edit.end, edit.start)) {
            placed.clear();
            return EditProblem::kMalformed;
        }
        const size_t start = lines.offsetOf(edit.start), end = lines.offsetOf(edit.end);
        placed.push_back({start, end, edit.newText, lines.lineOf(edit.start, start), lines.lineOf(edit.end, end)});
    }
    // Insertions at one position keep their order; an insertion comes before a replacement that
    // starts where it is.
    const auto byPosition = [](const ByteReplacement& a, const ByteReplacement& b) {
        // With equal starts the smaller end goes first: insertion [5,5) precedes replacement
        // [5,8). The other way round, the loop below would take them for an overlap. Two
        // insertions at 5 compare equal, so the sort must be stable.
        return a.start < b.start || (a.start == b.start && a.end < b.end);
    };
    if (!std::is_sorted(placed.begin(), placed.end(), byPosition)) std::stable_sort(placed.begin(), placed.end(), byPosition);
    // Neighbours are enough, as the ends never go down in a list that has passed so far. After
    // [5,8) a start of 8 passes and 7 is refused.
    for (size_t i = 1; i < placed.size(); ++i) {
        if (placed[i].start < placed[i - 1].end) {
            placed.clear();
            return EditProblem::kOverlapping;
        }
    }
    return EditProblem::kNone;
}

// Copies the old text between replacements and puts the new text in their place: in "abcdef",
// [1,3) to "X" and [3,3) to "Y" give "aXYdef". With an unsorted list, start - at would wrap around
// and copy the rest of the text.
std::string applyReplacements(std::string_view text, const std::vector<ByteReplacement>& placed) {
    std::string after;
    size_t size = text.size();
    for (const ByteReplacement& replacement : placed) size += replacement.text.size();
    after.reserve(size);
    size_t at = 0;
    for (const ByteReplacement& replacement : placed) {
        after.append(text.substr(at, replacement.start - at));
        after += replacement.text;
        at = replacement.end;
    }
    after.append(text.substr(std::min(at, text.size())));
    return after;
}

EditProblem planWorkspaceEdit(const json& edit,
                              const std::function<bool(const std::string& uri, ServerText& text)>& textOf,
                              std::vector<PlannedDocument>& plan) {
    plan.clear();
    std::vector<DocumentEdits> documents;
    EditProblem problem = readWorkspaceEdit(edit, documents);
    for (size_t i = 0; problem == EditProblem::kNone && i < documents.size(); ++i) {
        const DocumentEdits& document = documents[i];
        ServerText server;
        if (!textOf(document.uri, server)) {
            problem = EditProblem::kUnavailable;
        } else if (server.changedSince || (document.versioned && document.version != (server.open ? server.version : 0))) {
            // Unversioned edits are refused too when the text has changed, as their positions
            // count in the older text.
            problem = EditProblem::kStale;
        } else {
            PlannedDocument planned{document.uri, {}};
            problem = placeEdits(server.text, document.edits, planned.replacements, server.offsetOf);
            // A document without edits is still looked up and checked, but gets no entry in the
            // plan.
            if (!planned.replacements.empty()) plan.push_back(std::move(planned));
        }
    }
    // Documents placed before the failing one are dropped as well, so no half of an edit is left
    // to apply.
    if (problem != EditProblem::kNone) plan.clear();
    return problem;
}

std::vector<TextPlace> placesAfter(std::string_view text, const std::vector<ByteReplacement>& placed,
                                   const OffsetOfPosition& offsetOf) {
    std::vector<TextPlace> places;
    places.reserve(placed.size());
    const LineIndex lines(text, offsetOf);
    size_t addedLines = 0;  // lines after minus lines before, so far (modulo the size type)
    size_t shift = 0;       // added to an offset before to give the offset after (modulo the size type)
    size_t lineStart = 0;   // of the current line, in the text after
    size_t lastLine = static_cast<size_t>(-1);  // the line (before) the last replacement ended on
    for (const ByteReplacement& replacement : placed) {
        // The line start is looked up again only if the last replacement ended on another line. In
        // "ab\ncd\nef", [1,4) to "X" joins two lines and makes shift -2; [4,5) to "Y" then keeps
        // lineStart 0 and lands on column 3 of "aXY". A new lookup would give 3 - 2 = 1, and
        // column 2.
        if (replacement.line != lastLine) lineStart = lines.offsetOf({replacement.line, 0}) + shift;
        const size_t startAfter = replacement.start + shift;
        places.push_back({replacement.line + addedLines + 1, startAfter - lineStart + 1});
        for (size_t i = replacement.text.find('\n'); i != std::string::npos; i = replacement.text.find('\n', i + 1)) {
            ++addedLines;
            lineStart = startAfter + i + 1;
        }
        addedLines -= replacement.endLine - replacement.line;
        // Assigned, not added: startAfter already carries the earlier shifts.
        shift = startAfter + replacement.text.size() - replacement.end;
        lastLine = replacement.endLine;
    }
    return places;
}
