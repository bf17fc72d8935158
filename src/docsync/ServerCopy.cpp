#include "docsync/ServerCopy.h"

#include <algorithm>

namespace {

// Lines as the server counts them (lsp/Positions.h): a line starts after LF only; a CR before
// that LF belongs to the line's end, a CR alone is a character of its line.
bool startsLine(std::string_view text, size_t offset) {
    if (offset == 0 || offset > text.size()) return offset == 0;
    return text[offset - 1] == '\n';
}

}  // namespace

void ServerCopy::reset(std::string text) {
    text_ = std::move(text);
    lineStarts_.assign(1, 0);
    for (size_t i = 1; i <= text_.size(); ++i) {
        if (startsLine(text_, i)) lineStarts_.push_back(i);
    }
}

size_t ServerCopy::lineOf(size_t offset) const {
    return static_cast<size_t>(std::upper_bound(lineStarts_.begin(), lineStarts_.end(), offset) - lineStarts_.begin()) - 1;
}

std::string_view ServerCopy::lineText(size_t line) const {
    const size_t start = lineStarts_[line];
    // The next line's start is just past this line's LF; the last line ends with the text.
    size_t end = line + 1 < lineStarts_.size() ? lineStarts_[line + 1] - 1 : text_.size();
    if (end < text_.size() && end > start && text_[end - 1] == '\r') --end;
    return std::string_view(text_.data() + start, end - start);
}

LspPosition ServerCopy::positionOf(size_t offset) const {
    if (offset > text_.size()) offset = text_.size();
    const size_t line = lineOf(offset);
    LspPosition position = positionOfOffset(lineText(line), offset - lineStarts_[line]);
    position.line = line;
    return position;
}

size_t ServerCopy::offsetOf(const LspPosition& position) const {
    if (position.line >= lineStarts_.size()) return text_.size();
    return lineStarts_[position.line] + byteOffsetOfUnits(lineText(position.line), position.character);
}

void ServerCopy::restartLines(size_t from, size_t oldEnd, size_t newEnd) {
    // Starts in [from, oldEnd] depended on replaced bytes; later ones only move.
    from = std::max<size_t>(from, 1);  // the first line always starts at 0
    const auto first = std::lower_bound(lineStarts_.begin(), lineStarts_.end(), from);
    const auto last = std::upper_bound(first, lineStarts_.end(), oldEnd);
    const size_t kept = static_cast<size_t>(last - lineStarts_.begin());
    for (size_t i = kept; i < lineStarts_.size(); ++i) lineStarts_[i] = lineStarts_[i] - oldEnd + newEnd;
    std::vector<size_t> fresh;
    for (size_t i = from; i <= newEnd && i <= text_.size(); ++i) {
        if (startsLine(text_, i)) fresh.push_back(i);
    }
    const auto at = lineStarts_.erase(first, lineStarts_.begin() + static_cast<std::ptrdiff_t>(kept));
    lineStarts_.insert(at, fresh.begin(), fresh.end());
}

RangeChange ServerCopy::apply(const ByteEdit& edit) {
    size_t start = std::min(edit.position, text_.size());
    size_t end = start + std::min(edit.removed, text_.size() - start);
    RangeChange change;
    change.text = edit.inserted;
    // Widened to boundaries a position can name, carrying the bytes it takes in.
    while (start > 0 && !isBoundary(start)) {
        --start;
        change.text.insert(change.text.begin(), text_[start]);
    }
    while (end < text_.size() && !isBoundary(end)) {
        change.text.push_back(text_[end]);
        ++end;
    }
    change.start = positionOf(start);
    change.end = positionOf(end);
    text_.replace(start, end - start, change.text);
    restartLines(start, end, start + change.text.size());
    return change;
}

void addPendingEdit(std::vector<ByteEdit>& pending, size_t position, size_t removed, std::string_view inserted) {
    if (removed == 0 && inserted.empty()) return;
    if (!pending.empty() && (removed == 0) != inserted.empty()) {
        ByteEdit& last = pending.back();
        const size_t insertedEnd = last.position + last.inserted.size();
        if (removed == 0 && position == insertedEnd) {  // typing on
            last.inserted.append(inserted);
            return;
        }
        if (inserted.empty() && position >= last.position && position + removed == insertedEnd) {  // back over it
            last.inserted.resize(last.inserted.size() - removed);
            if (last.inserted.empty() && last.removed == 0) pending.pop_back();
            return;
        }
        if (inserted.empty() && last.inserted.empty() && position + removed == last.position) {  // backspaces
            last.position = position;
            last.removed += removed;
            return;
        }
        if (inserted.empty() && last.inserted.empty() && position == last.position) {  // deletes
            last.removed += removed;
            return;
        }
    }
    pending.push_back(ByteEdit{position, removed, std::string(inserted)});
}

void applyRangeChange(std::string& text, const RangeChange& change) {
    const size_t start = offsetOfPosition(text, change.start);
    const size_t end = std::max(start, offsetOfPosition(text, change.end));
    text.replace(start, end - start, change.text);
}
