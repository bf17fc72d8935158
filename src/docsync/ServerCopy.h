#pragma once
// The server's copy of one document, as this client has sent it: its text, where its lines start,
// and each edit of the editor's bytes turned into the change the server applies to its copy (a
// range in lines and UTF-16 units of the text before the edit). Pure C++.

#include "lsp/Positions.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// An edit of the editor's bytes: `removed` bytes at `position` replaced by `inserted`.
struct ByteEdit {
    size_t position = 0;
    size_t removed = 0;
    std::string inserted;
};

// A change as the server takes it: the range [start, end) of its text replaced by `text`.
struct RangeChange {
    LspPosition start;
    LspPosition end;
    std::string text;
};

class ServerCopy {
public:
    explicit ServerCopy(std::string text = std::string()) { reset(std::move(text)); }

    // The whole text was sent.
    void reset(std::string text);
    const std::string& text() const { return text_; }
    size_t size() const { return text_.size(); }

    // As positionOfOffset and offsetOfPosition (lsp/Positions.h) over text(), found through the
    // line starts: the cost is that of one line, not of the text.
    LspPosition positionOf(size_t offset) const;
    size_t offsetOf(const LspPosition& position) const;

    // Applies the edit (clamped to the text) and answers the change that does the same to the
    // server's copy. An edit that starts or ends between a CR and its LF, or inside a character,
    // is widened to the whole line end or character, which a position cannot split.
    RangeChange apply(const ByteEdit& edit);

private:
    size_t lineOf(size_t offset) const;
    // A line's text without its line end.
    std::string_view lineText(size_t line) const;
    bool isBoundary(size_t offset) const { return offsetOf(positionOf(offset)) == offset; }
    void restartLines(size_t from, size_t oldEnd, size_t newEnd);

    std::string text_;
    std::vector<size_t> lineStarts_;  // the offset each line starts at; the first is 0
};

// Adds one edit the view reported (an insertion, or a deletion: removed bytes at position) to the
// edits not yet sent, joined with the last where the two make one: typing on, backspacing over
// what was just typed, or a run of backspaces or deletes. Applied in order, the list makes the
// same text as the edits one by one.
void addPendingEdit(std::vector<ByteEdit>& pending, size_t position, size_t removed, std::string_view inserted);

// The server's side: the change applied to a text the way the server reads the range.
void applyRangeChange(std::string& text, const RangeChange& change);
