// A file's text and a tool's rewrite of it -> the changed runs of lines. Input: the two texts,
// separated by the first NUL byte (none: the rewrite is empty); the first byte's low bits also
// bound the edits.

#include "FuzzInput.h"

#include "text/LineDiff.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    const size_t split = input.find('\0');
    const std::string before = input.substr(0, split);
    const std::string after = split == std::string::npos ? std::string() : input.substr(split + 1);
    const size_t bound = size > 0 && (data[0] & 3) == 0 ? 2 : 1000;
    const std::vector<ChangedRun> runs = changedRuns(before, after, bound);

    // In order, apart, at line starts; applied last first, they give the rewrite.
    std::string text = before;
    for (size_t i = 0; i < runs.size(); ++i) {
        FUZZ_CHECK(runs[i].oldStart <= runs[i].oldEnd && runs[i].oldEnd <= before.size());
        FUZZ_CHECK(runs[i].newStart <= runs[i].newEnd && runs[i].newEnd <= after.size());
        FUZZ_CHECK(runs[i].oldStart == 0 || before[runs[i].oldStart - 1] == '\n');
        FUZZ_CHECK(runs[i].newStart == 0 || after[runs[i].newStart - 1] == '\n');
        if (i > 0) FUZZ_CHECK(runs[i - 1].oldEnd < runs[i].oldStart && runs[i - 1].newEnd < runs[i].newStart);
    }
    for (auto it = runs.rbegin(); it != runs.rend(); ++it) {
        text.replace(it->oldStart, it->oldEnd - it->oldStart, after.substr(it->newStart, it->newEnd - it->newStart));
    }
    FUZZ_CHECK(text == after);
    FUZZ_CHECK(runs.empty() == (before == after));
    return 0;
}
