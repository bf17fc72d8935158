#include "diagnostics/LineEndNotes.h"

#include <algorithm>
#include <map>

namespace {

std::string firstLine(const std::string& message) {
    std::string line = message.substr(0, message.find_first_of("\r\n"));
    if (line.size() <= kMaxLineEndNoteBytes) return line;
    size_t cut = kMaxLineEndNoteBytes - 3;
    while (cut > 0 && (static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80) --cut;  // not inside a character
    return line.substr(0, cut) + "...";
}

}  // namespace

std::vector<LineEndNote> lineEndNotes(const std::vector<DiagnosticMark>& marks, std::string_view text) {
    struct OnLine {
        const DiagnosticMark* shown = nullptr;
        int more = 0;
    };
    // The marks by their start, so the text's lines are counted once.
    std::vector<const DiagnosticMark*> byStart;
    for (const DiagnosticMark& mark : marks) byStart.push_back(&mark);
    std::stable_sort(byStart.begin(), byStart.end(),
                     [](const DiagnosticMark* a, const DiagnosticMark* b) { return a->start < b->start; });
    std::map<int, OnLine> lines;
    size_t counted = 0;
    int line = 0;
    for (const DiagnosticMark* markAt : byStart) {
        const DiagnosticMark& mark = *markAt;
        const size_t start = std::min(mark.start, text.size());
        line += static_cast<int>(std::count(text.begin() + static_cast<std::ptrdiff_t>(counted),
                                            text.begin() + static_cast<std::ptrdiff_t>(start), '\n'));
        counted = start;
        OnLine& on = lines[line];
        if (on.shown == nullptr) {
            on.shown = &mark;
            continue;
        }
        ++on.more;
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
