#include "lsp/Positions.h"

namespace {

bool isContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// The start of each line: after LF, after CR not followed by LF.
size_t lineEnd(std::string_view text, size_t start) {
    while (start < text.size() && text[start] != '\n' && text[start] != '\r') ++start;
    return start;
}

size_t nextLineStart(std::string_view text, size_t end) {
    if (end >= text.size()) return text.size();
    if (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') return end + 2;
    return end + 1;
}

}  // namespace

size_t utf8SequenceLength(std::string_view bytes, size_t& units) {
    if (bytes.empty()) return 0;
    const unsigned char lead = static_cast<unsigned char>(bytes[0]);
    units = 1;
    if (lead < 0x80) return 1;
    size_t length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;  // the allowed range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;   // no overlong forms
        if (lead == 0xED) high = 0x9F;  // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        units = 2;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;  // nothing past U+10FFFF
    } else {
        return 0;
    }
    if (bytes.size() < length) return 0;
    const unsigned char second = static_cast<unsigned char>(bytes[1]);
    if (second < low || second > high) return 0;
    for (size_t i = 2; i < length; ++i) {
        if (!isContinuation(static_cast<unsigned char>(bytes[i]))) return 0;
    }
    return length;
}

size_t utf16Length(std::string_view bytes) {
    size_t units = 0;
    while (!bytes.empty()) {
        size_t these = 1;
        const size_t length = utf8SequenceLength(bytes, these);
        units += length == 0 ? 1 : these;
        bytes.remove_prefix(length == 0 ? 1 : length);
    }
    return units;
}

size_t byteOffsetOfUnits(std::string_view line, size_t units) {
    size_t offset = 0;
    size_t counted = 0;
    while (offset < line.size() && counted < units) {
        size_t these = 1;
        size_t length = utf8SequenceLength(line.substr(offset), these);
        if (length == 0) length = 1;
        if (counted + these > units) break;  // the position falls inside this character
        counted += these;
        offset += length;
    }
    return offset;
}

LspPosition positionOfOffset(std::string_view text, size_t offset) {
    if (offset > text.size()) offset = text.size();
    LspPosition position;
    size_t start = 0;
    size_t end = lineEnd(text, start);
    while (offset > end && end < text.size()) {
        const size_t next = nextLineStart(text, end);
        if (offset < next) {  // between CR and LF: the line's end
            offset = end;
            break;
        }
        ++position.line;
        start = next;
        end = lineEnd(text, start);
    }
    // Whole characters before the offset count; one it falls inside does not.
    const std::string_view line = text.substr(start, end - start);
    const size_t within = offset - start;
    size_t cut = 0;
    while (cut < within) {
        size_t these = 1;
        size_t length = utf8SequenceLength(line.substr(cut), these);
        if (length == 0) length = 1;
        if (cut + length > within) break;
        position.character += these;
        cut += length;
    }
    return position;
}

size_t offsetOfPosition(std::string_view text, const LspPosition& position) {
    size_t start = 0;
    for (size_t line = 0; line < position.line; ++line) {
        const size_t end = lineEnd(text, start);
        if (end >= text.size()) return text.size();
        start = nextLineStart(text, end);
    }
    const size_t end = lineEnd(text, start);
    return start + byteOffsetOfUnits(text.substr(start, end - start), position.character);
}
