#include "process/Utf8Stream.h"

#include <windows.h>

namespace {

// How many bytes a sequence starting with this byte may take; 1 for ASCII and continuation bytes.
// Invalid leads are counted as leads too: holding back too much is harmless.
size_t wantedLength(unsigned char byte) {
    return byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
}

// How many of the last bytes (three at most) to hold back: from the first lead byte among them
// that wants more bytes than are left. The stream's last bytes then reach the conversion, in
// finish, as they would in one conversion of the whole stream.
size_t heldTail(const std::string& bytes) {
    for (size_t back = bytes.size() < 3 ? bytes.size() : 3; back > 0; --back) {
        if (wantedLength(static_cast<unsigned char>(bytes[bytes.size() - back])) > back) return back;
    }
    return 0;
}

// Appends the decoding of the first count bytes of scratch, whose size must leave room for three
// more. The system's conversion turns a lead byte that lacks the bytes it wants at the very end
// of its input into one U+FFFD for all that follows (Wine: "E2 41" gives U+FFFD alone), unlike the
// same bytes inside a stream; three ASCII bytes after them keep the decoding the stream's, and
// their three units are dropped again.
void decodeWithEnd(std::string& scratch, size_t count, std::wstring& text) {
    if (count == 0) return;
    scratch.replace(count, std::string::npos, "   ");
    const size_t start = text.size();
    text.resize(start + count + 3);  // UTF-8 never gives more units than bytes
    const int units = MultiByteToWideChar(CP_UTF8, 0, scratch.data(), static_cast<int>(count + 3), &text[start],
                                          static_cast<int>(count + 3));
    text.resize(units > 3 ? start + static_cast<size_t>(units) - 3 : start);
}

}  // namespace

void Utf8StreamDecoder::append(const char* bytes, size_t count, std::wstring& text) {
    joined_.assign(held_);
    joined_.append(bytes, count);
    const size_t tail = heldTail(joined_);
    held_.assign(joined_, joined_.size() - tail, tail);
    decodeWithEnd(joined_, joined_.size() - tail, text);
}

void Utf8StreamDecoder::finish(std::wstring& text) {
    if (held_.empty()) return;
    const size_t start = text.size();
    text.resize(start + held_.size());
    const int units = MultiByteToWideChar(CP_UTF8, 0, held_.data(), static_cast<int>(held_.size()), &text[start],
                                          static_cast<int>(held_.size()));
    text.resize(start + static_cast<size_t>(units > 0 ? units : 0));
    held_.clear();
}
