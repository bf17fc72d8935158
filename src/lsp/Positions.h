#pragma once
// Positions: the editor counts bytes of UTF-8, the language server counts lines and UTF-16 units
// within a line. Both ways go through the line's text. Pure C++.
//
// A valid UTF-8 sequence is one UTF-16 unit, or two for a character past U+FFFF; every byte that
// is not part of a valid sequence is one unit (it travels as U+FFFD, see validUtf8). Lines are
// counted as the server counts them: only LF ends a line (a CR before it is part of the line's
// end; a CR alone is a character of its line).

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

struct LspPosition {
    size_t line = 0;
    size_t character = 0;  // UTF-16 units from the line's start
    bool operator==(const LspPosition& other) const { return line == other.line && character == other.character; }
};

// The length in bytes of the valid UTF-8 sequence at bytes[0], or 0 when it is not one; units is
// then set to its UTF-16 length.
size_t utf8SequenceLength(std::string_view bytes, size_t& units);

// UTF-16 units of the bytes.
size_t utf16Length(std::string_view bytes);

// The byte offset within a line's text (no line end) that is `units` UTF-16 units from its start.
// Past the line's end: the end. Inside a character (between the two halves of a pair): its start.
size_t byteOffsetOfUnits(std::string_view line, size_t units);

// The text with each byte that is not part of a valid sequence replaced by U+FFFD, so that what
// the server receives counts as utf16Length counts the original.
std::string validUtf8(std::string_view bytes);

// The start of each line of a text, found in one pass; each conversion then reads only its own
// line. The text must outlive the table. Same results as the two functions below.
class LineTable {
public:
    explicit LineTable(std::string_view text);
    LspPosition positionOf(size_t offset) const;
    size_t offsetOf(const LspPosition& position) const;
    size_t lineCount() const { return starts_.size(); }

private:
    std::string_view lineText(size_t line) const;  // without its line end

    std::string_view text_;
    std::vector<size_t> starts_;
};

// The position of a byte offset into the whole text (clamped to its size; an offset inside a
// character counts the character's units up to its start).
LspPosition positionOfOffset(std::string_view text, size_t offset);

// The byte offset of a position in the whole text: a line past the last is the text's end, a
// character past its line's end is that end.
size_t offsetOfPosition(std::string_view text, const LspPosition& position);
