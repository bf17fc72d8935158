/*
 * Turns a documentHighlight answer into byte ranges of the text and answers two questions about a
 * caret position. touchesName looks at the text alone, so it needs no answer yet;
 * caretOnOccurrence tests the list that nameOccurrences built. Nothing here keeps state, so the
 * ranges fit only the text offsetOf measured.
 */
#include "highlight/NameOccurrences.h"

#include "edits/WorkspaceEdit.h"

#include <algorithm>

namespace {

constexpr int kWriteKind = 3;  // DocumentHighlightKind: 1 text, 2 read, 3 write

// Go's identifiers: letters, digits and "_", and every byte of a character past ASCII.
bool isNameByte(unsigned char c) {
    return c == '_' || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c >= 0x80;
}

}  // namespace

std::vector<NameOccurrence> nameOccurrences(const nlohmann::json& result,
                                            const std::function<size_t(const LspPosition&)>& offsetOf,
                                            size_t textSize) {
    std::vector<NameOccurrence> occurrences;
    if (!result.is_array()) return occurrences;
    for (const nlohmann::json& item : result) {
        LspPosition start, end;
        if (!item.is_object() || !item.contains("range") || !readLspRange(item["range"], start, end)) continue;
        NameOccurrence occurrence;
        occurrence.start = std::min(offsetOf(start), textSize);
        occurrence.end = std::min(offsetOf(end), textSize);
        const auto kind = item.find("kind");
        // The type test comes first because get<int> throws on a string; a missing kind counts as
        // no write.
        occurrence.write = kind != item.end() && kind->is_number_integer() && kind->get<int>() == kWriteKind;
        // Clamping can empty a range: with textSize 10, offsets 12 and 15 both become 10.
        if (occurrence.end > occurrence.start) occurrences.push_back(occurrence);
    }
    std::sort(occurrences.begin(), occurrences.end(),
              [](const NameOccurrence& a, const NameOccurrence& b) { return a.start < b.start; });
    return occurrences;
}

bool caretOnOccurrence(const std::vector<NameOccurrence>& occurrences, size_t caret) {
    return std::any_of(occurrences.begin(), occurrences.end(),
                       [caret](const NameOccurrence& o) { return o.start <= caret && caret <= o.end; });
}

bool touchesName(std::string_view text, size_t position) {
    if (position > text.size()) return false;
    // In "x := 1", position 1 touches x through the byte before it; position 2 touches nothing.
    // The casts keep bytes from 0x80 up from turning negative.
    return (position < text.size() && isNameByte(static_cast<unsigned char>(text[position]))) ||
           (position > 0 && isNameByte(static_cast<unsigned char>(text[position - 1])));
}
