/*
 * Condenses marks into one note per line: they are grouped by the line they start on, the most
 * severe is shown and the rest are counted. The overload given a text only works out line numbers
 * and leaves the choice to the other.
 */
#include "diagnostics/LineEndNotes.h"

#include <algorithm>
#include <map>

namespace {

std::string firstLine(const std::string& message) {
    std::string line = message.substr(0, message.find_first_of("\r\n"));
    if (line.size() <= kMaxLineEndNoteBytes) return line;
    // Three bytes are kept free for the dots. If a two-byte character fills bytes 196 and 197, cut
    // moves from 197 to 196 and the result is 199 bytes.
    size_t cut = kMaxLineEndNoteBytes - 3;
    while (cut > 0 && (static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80) --cut;  // not inside a character
    return line.substr(0, cut) + "...";
}

}  // namespace

std::vector<LineEndNote> lineEndNotes(const std::vector<DiagnosticMark>& marks, const std::function<int(size_t)>& lineOf) {
    struct OnLine {
        const DiagnosticMark* shown = nullptr;
        int more = 0;
    };
    std::map<int, OnLine> lines;
    for (const DiagnosticMark& mark : marks) {
        OnLine& on = lines[lineOf(mark.start)];
        if (on.shown == nullptr) {
            on.shown = &mark;
            continue;
        }
        ++on.more;
        // A lower number is more severe, and the strict comparison keeps the first among equals. A
        // warning, an error and a hint on one line show the error and "+2".
        if (static_cast<int>(mark.severity) < static_cast<int>(on.shown->severity)) on.shown = &mark;
    }
    std::vector<LineEndNote> notes;
    for (const auto& [line, on] : lines) {
        std::string note = firstLine(on.shown->message);
        if (on.more > 0) note += "  +" + std::to_string(on.more);
        notes.push_back({line, note});
    }
    return notes;
}

std::vector<LineEndNote> lineEndNotes(const std::vector<DiagnosticMark>& marks, std::string_view text) {
    // The line starts, counted once.
    std::vector<size_t> starts{0};
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n') starts.push_back(i + 1);
    }
    return lineEndNotes(marks, [&](size_t position) {
        const size_t at = std::min(position, text.size());
        return static_cast<int>(std::upper_bound(starts.begin(), starts.end(), at) - starts.begin()) - 1;
    });
}
