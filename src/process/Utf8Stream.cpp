#include "process/Utf8Stream.h"

#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace {

// The largest piece handed to one conversion; it keeps the unit counts well inside an int.
constexpr size_t kSliceBytes = 1 << 20;
// How far back a safe cut is looked for; ordinary text has one within three bytes.
constexpr size_t kSafeCutSearch = 64;

// Bytes of a piece joined to what was held back from the one before.
constexpr size_t kJoinBytes = 4 * kSafeCutSearch;
// How many ASCII bytes in a row end a piece handed to the system's conversion.
constexpr size_t kAsciiRun = 32;

// Bytes a sequence with this lead byte occupies; invalid leads stand alone.
size_t sequenceLength(unsigned char lead) {
    if (lead >= 0xF0 && lead <= 0xF4) return 4;
    if (lead >= 0xE0 && lead <= 0xEF) return 3;
    if (lead >= 0xC2 && lead <= 0xDF) return 2;
    return 1;
}

// A decoder may treat a short rest of its input as one unfinished sequence (Wine turns "E2 41" at
// the end into a single U+FFFD, but "E2 41 41" into U+FFFD A A), so a cut is safe only where no
// lead byte close before it would reach past it, whatever bytes come between.
bool isSafeCut(const unsigned char* data, size_t cut) {
    for (size_t back = 1; back <= std::min<size_t>(3, cut); ++back) {
        if (sequenceLength(data[cut - back]) > back) return false;
    }
    return true;
}

// Widens the leading bytes below 0x80, eight at a time while it can, and returns how many.
size_t widenAscii(const unsigned char* bytes, size_t count, wchar_t* units) {
    size_t done = 0;
    for (; done + 8 <= count; done += 8) {
        uint64_t word;
        std::memcpy(&word, bytes + done, sizeof(word));
        if (word & 0x8080808080808080ull) break;
        for (size_t i = 0; i < 8; ++i) units[done + i] = bytes[done + i];
    }
    for (; done < count && bytes[done] < 0x80; ++done) units[done] = bytes[done];
    return done;
}

// The end of a piece for the system's conversion that starts at a byte of 0x80 or more: the
// first safe cut in front of a long run of ASCII, at most a slice on, or the end.
size_t otherBytesEnd(const unsigned char* data, size_t from, size_t count) {
    const size_t limit = count - from > kSliceBytes ? from + kSliceBytes : count;
    size_t run = 0;
    for (size_t at = from; at < limit; ++at) {
        run = data[at] < 0x80 ? run + 1 : 0;
        if (run < kAsciiRun) continue;
        size_t cut = at + 1 - run;
        while (!isSafeCut(data, cut)) ++cut;  // at most three steps: the run is ASCII
        return cut;
    }
    if (limit == count) return count;
    return from + utf8SafeCut(reinterpret_cast<const char*>(data + from), limit - from);
}

// Decodes bytes that end at a safe cut; UTF-8 never gives more units than bytes. Runs of ASCII
// are widened here, which is all the system's conversion does with them, only faster; the other
// bytes go to the system in pieces that begin and end at safe cuts.
void decodeComplete(const char* bytes, size_t count, std::wstring& text) {
    if (count == 0) return;
    const size_t start = text.size();
    text.resize(start + count);
    wchar_t* units = &text[start];
    const auto* data = reinterpret_cast<const unsigned char*>(bytes);
    size_t used = 0;
    size_t written = 0;
    while (used < count) {
        const size_t ascii = widenAscii(data + used, count - used, units + written);
        used += ascii;
        written += ascii;
        if (used == count) break;
        const size_t end = otherBytesEnd(data, used, count);
        const int piece = static_cast<int>(end - used);
        const int decoded = MultiByteToWideChar(CP_UTF8, 0, bytes + used, piece, units + written, piece);
        written += static_cast<size_t>(std::max(decoded, 0));
        used = end;
    }
    text.resize(start + written);
}

}  // namespace

size_t utf8SafeCut(const char* bytes, size_t count) {
    const auto* data = reinterpret_cast<const unsigned char*>(bytes);
    const size_t lowest = count > kSafeCutSearch ? count - kSafeCutSearch : 0;
    for (size_t cut = count; cut >= lowest; --cut) {
        if (isSafeCut(data, cut)) return cut;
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
        // The held bytes are finished by the first few of the piece; only those are joined to them.
        const size_t head = std::min(count, kJoinBytes);
        joined_.assign(held_);
        joined_.append(bytes, head);
        const size_t cut = utf8SafeCut(joined_.data(), joined_.size());
        if (head == count) {
            decodeComplete(joined_.data(), cut, text);
            held_.assign(joined_.data() + cut, joined_.size() - cut);
            return;
        }
        if (cut >= held_.size()) {
            decodeComplete(joined_.data(), cut, text);
            bytes += cut - held_.size();
            count -= cut - held_.size();
            held_.clear();
        } else {
            joined_.assign(held_);  // no safe cut near: a long run of lead bytes; join it all
            joined_.append(bytes, count);
            held_.clear();
            bytes = joined_.data();
            count = joined_.size();
        }
    }
    const size_t cut = utf8SafeCut(bytes, count);
    decodeComplete(bytes, cut, text);
    held_.assign(bytes + cut, count - cut);
}

void Utf8StreamDecoder::finish(std::wstring& text) {
    decodeComplete(held_.data(), held_.size(), text);
    held_.clear();
}
