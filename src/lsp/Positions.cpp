/*
 * Converts between byte offsets in UTF-8 text and lines with UTF-16 units. For bytes past ASCII,
 * utf8SequenceLength decides what is a character, and the loops here step by its answer, or by a
 * single byte where it answers 0. LineTable records the line starts once; a conversion then picks
 * its line and walks only that line's text. The two free functions at the end build a table for
 * one use.
 */
#include "lsp/Positions.h"

#include <algorithm>

namespace {

bool isContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

constexpr char kReplacement[] = "\xEF\xBF\xBD";  // U+FFFD in UTF-8

}  // namespace

size_t utf8SequenceLength(std::string_view bytes, size_t& units) {
    if (bytes.empty()) return 0;
    const unsigned char lead = static_cast<unsigned char>(bytes[0]);
    units = 1;
    if (lead < 0x80) return 1;
    size_t length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;  // the allowed range of the second byte
    // C0 and C1 could only begin overlong forms of one-byte characters, so two-byte leads start at
    // C2.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;   // no overlong forms
        if (lead == 0xED) high = 0x9F;  // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        units = 2;
        // F0 8F BF BF would spell U+FFFF, which already fits in three bytes.
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;  // nothing past U+10FFFF
    } else {
        return 0;
    }
    // A sequence cut off by the end of the text is refused here, before bytes[1] is read.
    if (bytes.size() < length) return 0;
    const unsigned char second = static_cast<unsigned char>(bytes[1]);
    if (second < low || second > high) return 0;
    // Only the second byte has a narrowed range; the later ones need just the continuation bits.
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
        // A refused byte counts as one whatever was put in these: a lead of F0 sets 2 before the
        // bytes after it are checked. For valid text, "a", E2 82 AC and F0 9F 98 80 give 1 + 1 + 2
        // = 4 units.
        units += length == 0 ? 1 : these;
        bytes.remove_prefix(length == 0 ? 1 : length);
    }
    return units;
}

size_t byteOffsetOfUnits(std::string_view line, size_t units) {
    size_t offset = 0;
    size_t counted = 0;
    while (offset < line.size() && counted < units) {
        if (static_cast<unsigned char>(line[offset]) < 0x80) {  // one byte, one unit
            ++offset;
            ++counted;
            continue;
        }
        size_t these = 1;
        size_t length = utf8SequenceLength(line.substr(offset), these);
        if (length == 0) length = 1;
        // With units 1 and a line that begins with a valid four-byte character, 0 + 2 > 1 stops
        // here and the answer is offset 0.
        if (counted + these > units) break;  // the position falls inside this character
        counted += these;
        offset += length;
    }
    return offset;
}

std::string validUtf8(std::string_view bytes) {
    std::string valid;
    valid.reserve(bytes.size());
    while (!bytes.empty()) {
        size_t ascii = 0;  // a run of one-byte characters is copied as it is
        while (ascii < bytes.size() && static_cast<unsigned char>(bytes[ascii]) < 0x80) ++ascii;
        if (ascii > 0) {
            valid.append(bytes.data(), ascii);
            bytes.remove_prefix(ascii);
            continue;
        }
        size_t units = 1;
        const size_t length = utf8SequenceLength(bytes, units);
        if (length == 0) {
            valid += kReplacement;
            // Only the one byte is dropped, so those after it are judged afresh: E2 82 followed by
            // "a" gives two replacements and then the "a".
            bytes.remove_prefix(1);
        } else {
            valid.append(bytes.data(), length);
            bytes.remove_prefix(length);
        }
    }
    return valid;
}

// The 0 put in first means even an empty text has one line. "a\nb\n" gives the starts 0, 2 and 4,
// the last being an empty line at the text's end.
LineTable::LineTable(std::string_view text) : text_(text) {
    starts_.push_back(0);
    for (size_t at = text.find('\n'); at != std::string_view::npos; at = text.find('\n', at + 1)) {
        starts_.push_back(at + 1);
    }
}

// The line must be below lineCount(). The last line has no LF, so a CR at its end stays in the
// text as a character.
std::string_view LineTable::lineText(size_t line) const {
    const size_t start = starts_[line];
    if (line + 1 == starts_.size()) return text_.substr(start);
    size_t end = starts_[line + 1] - 1;  // its LF
    // On an empty line text_[end - 1] would lie before the line, hence the test of end > start.
    if (end > start && text_[end - 1] == '\r') --end;
    return text_.substr(start, end - start);
}

LspPosition LineTable::positionOf(size_t offset) const {
    if (offset > text_.size()) offset = text_.size();
    LspPosition position;
    position.line = static_cast<size_t>(std::upper_bound(starts_.begin(), starts_.end(), offset) - starts_.begin()) - 1;
    const std::string_view line = lineText(position.line);
    // Between CR and LF: the line's end. Whole characters before the offset count; one it falls
    // inside does not.
    const size_t within = std::min(offset - starts_[position.line], line.size());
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

// The walk sees the line without its CR LF, so a character past the end cannot land beyond it: 0:9
// in "a\r\nb" is offset 1.
size_t LineTable::offsetOf(const LspPosition& position) const {
    if (position.line >= starts_.size()) return text_.size();
    return starts_[position.line] + byteOffsetOfUnits(lineText(position.line), position.character);
}

// Each call scans the whole text for line starts; several conversions on one text are cheaper
// through a shared LineTable.
LspPosition positionOfOffset(std::string_view text, size_t offset) { return LineTable(text).positionOf(offset); }

size_t offsetOfPosition(std::string_view text, const LspPosition& position) {
    return LineTable(text).offsetOf(position);
}
