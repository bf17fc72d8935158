#pragma once
// A workspace edit of the language server's (WorkspaceEdit: `changes`, or `documentChanges` of
// TextDocumentEdits) read, checked and placed in bytes against the text the server had of each
// document, before anything is changed. Pure C++.
//
// Ranges count lines and UTF-16 units of the server's text; every one is turned into bytes of that
// text first, so that applying the edits from the last to the first never moves a range still to
// come. A document's edits are refused as a whole: one edit of a version the server no longer has,
// two that overlap, or a file operation (create, rename, delete) refuses the whole workspace edit.

#include "lsp/Positions.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

struct ServerTextEdit {
    LspPosition start;
    LspPosition end;
    std::string newText;
};

// One document's edits: a TextDocumentEdit (versioned when its version is not null) or an entry of
// `changes` (never versioned).
struct DocumentEdits {
    std::string uri;
    bool versioned = false;
    int64_t version = 0;
    std::vector<ServerTextEdit> edits;
};

enum class EditProblem {
    kNone,
    kMalformed,      // not a workspace edit, or a range that ends before it starts
    kFileOperation,  // a create, rename or delete of a file
    kStale,          // made for a text of the document other than the one the server has now
    kOverlapping,    // two edits of one document overlap
    kUnavailable,    // a document whose text cannot be had
};

// Bytes [start, end) of the server's text become `text`; line and endLine (from 0) hold them.
struct ByteReplacement {
    size_t start = 0;
    size_t end = 0;
    std::string text;
    size_t line = 0;
    size_t endLine = 0;
    bool operator==(const ByteReplacement& other) const {
        return start == other.start && end == other.end && text == other.text;
    }
};

// A Position or a Range of the protocol's (lines and characters that are whole numbers, not negative).
bool readLspPosition(const nlohmann::json& value, LspPosition& position);
bool readLspRange(const nlohmann::json& value, LspPosition& start, LspPosition& end);
// An array of TextEdit; false when it is not one (a completion item's additionalTextEdits too).
bool readTextEdits(const nlohmann::json& list, std::vector<ServerTextEdit>& edits);

// The documents of the edit, in its order: `documentChanges` when present, else `changes`. A
// document named twice is malformed (each would need the text the other leaves).
EditProblem readWorkspaceEdit(const nlohmann::json& edit, std::vector<DocumentEdits>& documents);

// A text's own index of its lines, when its keeper has one (the document sync's copy): a position
// to bytes at the cost of one line. Without one a line table of the text is made.
using OffsetOfPosition = std::function<size_t(const LspPosition&)>;

// The edits as byte replacements of `text`, by position (edits at one position keep their order,
// an insertion before a replacement that starts there). Touching edits are fine; overlapping ones
// refuse all.
EditProblem placeEdits(std::string_view text, const std::vector<ServerTextEdit>& edits,
                       std::vector<ByteReplacement>& placed, const OffsetOfPosition& offsetOf = nullptr);

// The text after the replacements (placed by placeEdits).
std::string applyReplacements(std::string_view text, const std::vector<ByteReplacement>& placed);

// What the server has of a document, as the client knows it.
struct ServerText {
    bool open = false;         // the client sent it (didOpen); else the server read it from disk
    int64_t version = 0;       // the version last sent, when open
    bool changedSince = false; // the editor's text changed since that send
    std::string_view text;     // the server's text: the one last sent, or the file's (kept by the caller)
    OffsetOfPosition offsetOf; // its line index, or null
};

// A document's edits, placed against what the server has.
struct PlannedDocument {
    std::string uri;
    std::vector<ByteReplacement> replacements;
};

// The whole workspace edit checked and placed; textOf gives what the server has of a uri (false:
// it cannot be had). A versioned edit must name the version last sent (0 for a document not sent,
// which the server read from disk); the editor's text must be the one the server has. Any problem
// refuses the whole edit, and plan is then empty.
EditProblem planWorkspaceEdit(const nlohmann::json& edit,
                              const std::function<bool(const std::string& uri, ServerText& text)>& textOf,
                              std::vector<PlannedDocument>& plan);

// Where each replacement starts in the text after them: its line and byte column, both from 1.
struct TextPlace {
    size_t line = 0;
    size_t column = 0;
    bool operator==(const TextPlace& other) const { return line == other.line && column == other.column; }
};
std::vector<TextPlace> placesAfter(std::string_view text, const std::vector<ByteReplacement>& placed,
                                   const OffsetOfPosition& offsetOf = nullptr);
