#pragma once
// Positions: the editor counts bytes of UTF-8, the language server counts lines and UTF-16 units
// within a line. Both ways go through the line's text. Pure C++.
//
// A valid UTF-8 sequence is one UTF-16 unit, or two for a character past U+FFFF; every byte that
// is not part of a valid sequence is one unit (it travels as U+FFFD). Lines end at LF, CR LF or CR.

#include <cstddef>
#include <string_view>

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

// The position of a byte offset into the whole text (clamped to its size; an offset inside a
// character counts the character's units up to its start).
LspPosition positionOfOffset(std::string_view text, size_t offset);

// The byte offset of a position in the whole text: a line past the last is the text's end, a
// character past its line's end is that end.
size_t offsetOfPosition(std::string_view text, const LspPosition& position);
