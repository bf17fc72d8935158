#pragma once
// The text shown at the end of each line that holds a diagnostic: the most severe one's message
// (its first line; the first on the line among equals), and "+N" when the line holds N
// more. Pure C++.

#include "diagnostics/Diagnostics.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

// Longer first lines are cut (at a character's start) to this many bytes and end in "...".
constexpr size_t kMaxLineEndNoteBytes = 200;

struct LineEndNote {
    int line = 0;  // 0-based, the line the diagnostic starts on
    std::string text;
    bool operator==(const LineEndNote& other) const { return line == other.line && text == other.text; }
};

// In line order, one per line that holds a mark of this text.
std::vector<LineEndNote> lineEndNotes(const std::vector<DiagnosticMark>& marks, std::string_view text);
// The same with the line of each mark's start given by lineOf (the view's own count).
std::vector<LineEndNote> lineEndNotes(const std::vector<DiagnosticMark>& marks, const std::function<int(size_t)>& lineOf);
