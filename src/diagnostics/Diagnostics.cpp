/*
 * Turns published diagnostics into byte ranges and keeps them per document. receive() only stores
 * a list as pending; draw() places it in the text of its version, moves it through the edits made
 * since, and makes it the drawn list. From then on edited() shifts the drawn marks with each edit,
 * and tipAt() reads its messages from them. drawPending tells that the screen is behind the store,
 * also when the pending list is empty and drawing means clearing.
 */
#include "diagnostics/Diagnostics.h"

#include "lsp/Locations.h"

#include <algorithm>

namespace {

using nlohmann::json;

// The byte length of the character at offset (1 for a byte that starts no valid sequence).
size_t characterLength(std::string_view text, size_t offset) {
    size_t units = 0;
    const size_t length = utf8SequenceLength(text.substr(offset), units);
    return length == 0 ? 1 : length;
}

// The start of the character that ends at offset.
size_t previousCharacter(std::string_view text, size_t offset) {
    // Needs offset > 0. Steps back over continuation bytes, at most four bytes in all, then checks
    // that the sequence found there ends exactly at offset; if not, the last byte counts as a
    // character of its own.
    size_t start = offset - 1;
    while (start > 0 && offset - start < 4 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
    if (characterLength(text, start) != offset - start) start = offset - 1;  // not one sequence
    return start;
}

bool isLineEnd(char c) { return c == '\n' || c == '\r'; }

}  // namespace

// Widens empty ranges to at least one byte, since an empty mark would show nothing and moveMarks()
// would remove it.
std::vector<DiagnosticMark> marksInText(const std::vector<ServerDiagnostic>& diagnostics, std::string_view text) {
    std::vector<DiagnosticMark> marks;
    if (text.empty()) return marks;
    const LineTable lines(text);  // one pass over the text for all of them
    marks.reserve(diagnostics.size());
    for (const ServerDiagnostic& diagnostic : diagnostics) {
        DiagnosticMark mark{lines.offsetOf(diagnostic.start), lines.offsetOf(diagnostic.end),
                            diagnostic.severity, diagnostic.message};
        // A reversed range collapses to its start and is widened below like an empty one.
        if (mark.end < mark.start) mark.end = mark.start;
        if (mark.start == mark.end) {
            if (mark.start < text.size() && !isLineEnd(text[mark.start])) {
                mark.end = mark.start + characterLength(text, mark.start);
            } else if (mark.start > 0 && !isLineEnd(text[mark.start - 1])) {
                // At the end of a line the mark takes the character before it: in "ab\n" an empty
                // range at 2 becomes 1 to 2.
                mark.start = previousCharacter(text, mark.start);
            } else if (mark.start < text.size()) {
                mark.end = mark.start + 1;  // an empty line: its line end
            } else {
                mark.start = previousCharacter(text, mark.start);
            }
        }
        marks.push_back(std::move(mark));
    }
    return marks;
}

void moveMarks(std::vector<DiagnosticMark>& marks, TextEdit edit, size_t position, size_t length) {
    if (length == 0) return;
    for (DiagnosticMark& mark : marks) {
        if (edit == TextEdit::kInserted) {
            // For a mark from 10 to 15, three bytes inserted at 10 give 13 to 18, at 12 give 10 to
            // 18, and at 15 change nothing: text typed at either edge stays outside the mark.
            if (position <= mark.start) {
                mark.start += length;
                mark.end += length;
            } else if (position < mark.end) {
                mark.end += length;
            }
            continue;
        }
        const size_t last = position + length;
        // A position inside the deleted stretch falls to its beginning. Deleting 5 bytes at 12
        // turns a mark from 10 to 15 into 10 to 12.
        const auto moved = [&](size_t at) { return at <= position ? at : (at >= last ? at - length : position); };
        mark.start = moved(mark.start);
        mark.end = moved(mark.end);
    }
    // Marks whose whole text was deleted are now empty and go.
    marks.erase(std::remove_if(marks.begin(), marks.end(), [](const DiagnosticMark& m) { return m.start >= m.end; }),
                marks.end());
}

std::string diagnosticTipAt(const std::vector<DiagnosticMark>& marks, size_t position, bool touchingEnd) {
    std::string tip;
    // Counted over all the marks together, so the limit holds for the whole tip and not for each
    // message.
    size_t lines = 0;
    for (const DiagnosticMark& mark : marks) {
        if (position < mark.start || position > mark.end || (position == mark.end && !touchingEnd)) continue;
        size_t start = 0;
        const std::string& message = mark.message;
        while (start <= message.size() && lines < kMaxDiagnosticTipLines) {
            size_t end = message.find('\n', start);
            if (end == std::string::npos) end = message.size();
            std::string_view line(message.data() + start, end - start);
            if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
            if (!tip.empty()) tip += '\n';
            tip += line;
            ++lines;
            start = end + 1;
        }
    }
    return tip;
}

void DiagnosticStore::receive(Document document, std::vector<ServerDiagnostic> diagnostics, int version) {
    Entry& entry = documents_[document];
    // Replaces a pending list not drawn yet; the drawn marks stay until draw().
    entry.pending = std::move(diagnostics);
    entry.pendingVersion = version;
    entry.drawPending = true;
}

int DiagnosticStore::pendingVersion(Document document) const {
    const auto found = documents_.find(document);
    // -1 stands both for an unknown document and for diagnostics that came without a version.
    return found == documents_.end() ? -1 : found->second.pendingVersion;
}

bool DiagnosticStore::pendingEmpty(Document document) const {
    const auto found = documents_.find(document);
    return found == documents_.end() || found->second.pending.empty();
}

void DiagnosticStore::discardPending(Document document) {
    const auto found = documents_.find(document);
    if (found == documents_.end()) return;
    // The drawn marks are kept and go on moving with the edits.
    found->second.pending.clear();
    found->second.drawPending = false;
}

bool DiagnosticStore::needsDrawing(Document document) const {
    const auto found = documents_.find(document);
    return found != documents_.end() && found->second.drawPending;
}

const std::vector<DiagnosticMark>& DiagnosticStore::draw(Document document, std::string_view text,
                                                         const std::vector<ByteEdit>& since) {
    // The reference returned points into this entry, so it holds only until the document is drawn
    // again, edited or forgotten.
    Entry& entry = documents_[document];
    entry.drawn = marksInText(entry.pending, text);
    for (const ByteEdit& edit : since) {
        // A replacement is a deletion followed by an insertion at the same position; a mark lying
        // wholly in the removed text is gone before the new text is counted.
        moveMarks(entry.drawn, TextEdit::kDeleted, edit.position, edit.removed);
        moveMarks(entry.drawn, TextEdit::kInserted, edit.position, edit.inserted.size());
    }
    entry.pending.clear();
    entry.drawPending = false;
    return entry.drawn;
}

void DiagnosticStore::edited(Document document, TextEdit edit, size_t position, size_t length) {
    const auto found = documents_.find(document);
    if (found == documents_.end()) return;
    // Only drawn marks move here; pending ones get their edits through since in draw().
    moveMarks(found->second.drawn, edit, position, length);
}

std::string DiagnosticStore::tipAt(Document document, size_t position, bool touchingEnd) const {
    const auto found = documents_.find(document);
    if (found == documents_.end()) return std::string();
    return diagnosticTipAt(found->second.drawn, position, touchingEnd);
}

void DiagnosticStore::forget(Document document) { documents_.erase(document); }

void DiagnosticStore::serverStopped() {
    for (auto it = documents_.begin(); it != documents_.end();) {
        const Document document = it->first;
        // Advanced before the call, because serverClosed() may erase the entry the iterator stood
        // on.
        ++it;
        serverClosed(document);
    }
}

void DiagnosticStore::serverClosed(Document document) {
    const auto found = documents_.find(document);
    if (found == documents_.end()) return;
    if (found->second.drawn.empty()) {
        documents_.erase(found);  // nothing on screen
        return;
    }
    // The entry must outlive the server while its marks are on screen, since drawPending is what
    // gets them cleared at the next drawing.
    found->second.pending.clear();  // drawing nothing clears what is shown
    found->second.drawPending = true;
}
