#pragma once
// The server's diagnostics for the documents open in the editor: read from publishDiagnostics,
// turned into byte ranges of the document's text, kept per document with what is drawn of them,
// moved with the edits made after they were drawn, and the message under a position. Pure C++.

#include "docsync/ServerCopy.h"
#include "lsp/Positions.h"
#include "lsp/PublishedDiagnostics.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

// A diagnostic as a byte range [start, end) of the document's text.
struct DiagnosticMark {
    size_t start = 0;
    size_t end = 0;
    DiagnosticSeverity severity = DiagnosticSeverity::kError;
    std::string message;
};

// The marks of the diagnostics in this text: positions past a line's or the text's end are
// clamped to it; an empty range covers the character after it, or the one before it at the end
// of a line or of the text (nothing in an empty text).
std::vector<DiagnosticMark> marksInText(const std::vector<ServerDiagnostic>& diagnostics, std::string_view text);

enum class TextEdit { kInserted, kDeleted };
// Moves the marks as the editing component moves an indicator: bytes inserted before a mark or at
// its start move it, inside it widen it, at its end or after it leave it; deleted bytes shrink
// what they overlap. A mark left empty is dropped.
void moveMarks(std::vector<DiagnosticMark>& marks, TextEdit edit, size_t position, size_t length);

constexpr size_t kMaxDiagnosticTipLines = 20;
// The messages of the marks over a byte position (start <= position < end; with touchingEnd, a
// position at a mark's end counts too, as a caret right after a name does), one line each, in
// order, at most kMaxDiagnosticTipLines lines; empty when none.
std::string diagnosticTipAt(const std::vector<DiagnosticMark>& marks, size_t position, bool touchingEnd);

// Each open document's diagnostics and what is drawn of them. Documents are the editor's buffer
// ids. The editing component keeps drawn marks with their document (a tab switch shows each
// document's own); what arrives for a document that is not current is drawn when it becomes so.
class DiagnosticStore {
public:
    using Document = intptr_t;

    // The document's newest diagnostics, replacing the older; to be drawn. version: of the text
    // they are about (-1: the one last sent).
    void receive(Document document, std::vector<ServerDiagnostic> diagnostics, int version = -1);
    // True when the document's marks must be drawn again (cleared first).
    bool needsDrawing(Document document) const;
    // What is to be drawn: the version its diagnostics are about, and whether there are any.
    int pendingVersion(Document document) const;
    bool pendingEmpty(Document document) const;
    // The marks to draw now: the diagnostics placed in the text they are about, then moved
    // through the edits made since; from here on they are its drawn marks.
    const std::vector<DiagnosticMark>& draw(Document document, std::string_view text,
                                            const std::vector<ByteEdit>& since = {});
    // Diagnostics that cannot be placed are dropped; what is drawn stays.
    void discardPending(Document document);
    // An edit of a document whose marks are drawn.
    void edited(Document document, TextEdit edit, size_t position, size_t length);
    std::string tipAt(Document document, size_t position, bool touchingEnd) const;
    // The document was closed: its marks go with it.
    void forget(Document document);
    // The server stopped: every document showing marks is to be cleared when it is next drawn.
    void serverStopped();
    // The server no longer has this document (closed in it, too large to send): its marks are to
    // be cleared when it is next drawn.
    void serverClosed(Document document);
    bool knows(Document document) const { return documents_.count(document) != 0; }

private:
    struct Entry {
        std::vector<ServerDiagnostic> pending;
        int pendingVersion = -1;
        bool drawPending = false;
        std::vector<DiagnosticMark> drawn;
    };
    std::map<Document, Entry> documents_;
};
