#pragma once
// The changed runs of lines between two texts: what a tool's rewrite of a file changed, so that a
// document is edited only there and what lies between the changes (the caret, the view) stays.

#include <cstddef>
#include <string>
#include <vector>

// Bytes [oldStart, oldEnd) of the old text become bytes [newStart, newEnd) of the new one. Runs are
// in order, never touch, and each starts and ends at line starts (or a text's end).
struct ChangedRun {
    size_t oldStart = 0, oldEnd = 0;
    size_t newStart = 0, newEnd = 0;
    bool operator==(const ChangedRun& other) const {
        return oldStart == other.oldStart && oldEnd == other.oldEnd && newStart == other.newStart &&
               newEnd == other.newEnd;
    }
};

// Lines end after each LF. With more than maxEdits lines to remove and insert, one run spans from
// the first changed line to the last (the work stays bounded by maxEdits squared).
std::vector<ChangedRun> changedRuns(const std::string& oldText, const std::string& newText, size_t maxEdits = 1000);
