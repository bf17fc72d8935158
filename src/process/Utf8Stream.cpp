#include "process/Utf8Stream.h"

#include <windows.h>

#include <algorithm>

namespace {

// The largest piece handed to one conversion; it keeps the unit counts well inside an int.
constexpr size_t kSliceBytes = 1 << 20;
// How far back a safe cut is looked for; ordinary text has one within three bytes.
constexpr size_t kSafeCutSearch = 64;

// Bytes a sequence with this lead byte occupies; invalid leads stand alone.
size_t sequenceLength(unsigned char lead) {
    if (lead >= 0xF0 && lead <= 0xF4) return 4;
    if (lead >= 0xE0 && lead <= 0xEF) return 3;
    if (lead >= 0xC2 && lead <= 0xDF) return 2;
    return 1;
}

// Decodes bytes that end at a safe cut; UTF-8 never gives more units than bytes.
void decodeComplete(const char* bytes, size_t count, std::wstring& text) {
    while (count > 0) {
        size_t slice = std::min(count, kSliceBytes);
        if (slice < count) slice = utf8SafeCut(bytes, slice);
        const size_t start = text.size();
        text.resize(start + slice);
        const int units = MultiByteToWideChar(CP_UTF8, 0, bytes, static_cast<int>(slice), &text[start],
                                              static_cast<int>(slice));
        text.resize(start + static_cast<size_t>(std::max(units, 0)));
        bytes += slice;
        count -= slice;
    }
}

}  // namespace

size_t utf8SafeCut(const char* bytes, size_t count) {
    const auto* data = reinterpret_cast<const unsigned char*>(bytes);
    // A decoder may treat a short rest of its input as one unfinished sequence (Wine turns "E2 41"
    // at the end into a single U+FFFD, but "E2 41 41" into U+FFFD A A), so a cut is safe only
    // where no lead byte close before it would reach past it, whatever bytes come between.
    auto safe = [data](size_t cut) {
        for (size_t back = 1; back <= std::min<size_t>(3, cut); ++back) {
            if (sequenceLength(data[cut - back]) > back) return false;
        }
        return true;
    };
    const size_t lowest = count > kSafeCutSearch ? count - kSafeCutSearch : 0;
    for (size_t cut = count; cut >= lowest; --cut) {
        if (safe(cut)) return cut;
        if (cut == 0) break;
    }
    for (size_t back = 3; back >= 1; --back) {
        if (sequenceLength(data[count - back]) > back) return count - back;
    }
    return count;
}

void Utf8StreamDecoder::append(const char* bytes, size_t count, std::wstring& text) {
    if (count == 0) return;
    if (!held_.empty()) {
        joined_.assign(held_);
        joined_.append(bytes, count);
        held_.clear();
        bytes = joined_.data();
        count = joined_.size();
    }
    const size_t cut = utf8SafeCut(bytes, count);
    decodeComplete(bytes, cut, text);
    held_.assign(bytes + cut, count - cut);
}

void Utf8StreamDecoder::finish(std::wstring& text) {
    decodeComplete(held_.data(), held_.size(), text);
    held_.clear();
}
