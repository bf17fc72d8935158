/*
 * Finds the expression under the pointer by working on the bytes of one line. The name is widened
 * both ways from the column, then extended left over the selectors in front of it. Last, the line
 * is scanned from its beginning up to the expression, so that a name inside a string or after //
 * gives an empty result.
 */
#include "debug/HoverExpression.h"

#include <array>

namespace {

// Bytes from 0x80 up count as name bytes, so a multi-byte UTF-8 letter is never split.
bool isNameByte(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c >= 0x80; }
bool isDigit(unsigned char c) { return c >= '0' && c <= '9'; }

bool isKeyword(std::string_view word) {
    static const std::array<std::string_view, 25> keywords = {
        "break", "case", "chan", "const", "continue", "default", "defer", "else", "fallthrough", "for", "func", "go", "goto",
        "if", "import", "interface", "map", "package", "range", "return", "select", "struct", "switch", "type", "var"};
    for (const std::string_view keyword : keywords)
        if (word == keyword) return true;
    return false;
}

}  // namespace

std::string hoverExpression(std::string_view line, size_t column) {
    if (column >= line.size() || !isNameByte(static_cast<unsigned char>(line[column]))) return std::string();
    size_t end = column;
    while (end < line.size() && isNameByte(static_cast<unsigned char>(line[end]))) ++end;
    size_t start = column;
    while (start > 0 && isNameByte(static_cast<unsigned char>(line[start - 1]))) --start;
    // For 0x1F with the pointer on F, start has moved back to the 0, so the whole literal is
    // refused.
    if (isDigit(static_cast<unsigned char>(line[start]))) return std::string();  // a number
    if (isKeyword(line.substr(start, end - start))) return std::string();
    // The selectors before it: name.name.name, each a name that does not start with a digit.
    while (start >= 2 && line[start - 1] == '.' && isNameByte(static_cast<unsigned char>(line[start - 2]))) {
        // In p.Inner.X with column 8, start goes from 8 to 2 to 0. In f().x the byte before the
        // dot is no name byte, so only x is taken.
        size_t before = start - 1;
        while (before > 0 && isNameByte(static_cast<unsigned char>(line[before - 1]))) --before;
        if (isDigit(static_cast<unsigned char>(line[before]))) break;
        start = before;
    }
    // Inside a string literal or a comment there is nothing to evaluate.
    bool quoted = false, raw = false;
    for (size_t i = 0; i < start; ++i) {
        const char c = line[i];
        if (raw) {
            raw = c != '`';
        } else if (quoted) {
            // The escaped byte is skipped, so \" does not end the string; raw strings have no
            // escapes.
            if (c == '\\') ++i;
            else if (c == '"') quoted = false;
        } else if (c == '"') {
            quoted = true;
        } else if (c == '`') {
            raw = true;
        } else if (c == '/' && i + 1 < line.size() && line[i + 1] == '/') {
            return std::string();
        }
    }
    if (quoted || raw) return std::string();
    return std::string(line.substr(start, end - start));
}
