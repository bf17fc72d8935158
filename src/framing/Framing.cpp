/*
 * Writes frames and cuts a byte stream back into them. feed() appends to pending_, and next() runs
 * a state machine over it: readHeader finds the length and picks kBody or kSkip, and once that
 * many bytes are used the state returns to kHeader. consumed_ marks how far pending_ has been
 * used, so several frames from one read need no shifting of bytes between them. kBroken is final:
 * later bytes are ignored and next() answers kNone.
 */
#include "framing/Framing.h"

#include <algorithm>
#include <limits>

namespace {

constexpr std::string_view kHeaderEnd = "\r\n\r\n";
constexpr std::string_view kContentLength = "content-length";

std::string_view trimBlanks(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

// Lowers the letters A to Z of a alone, so b must be given in lower case, as kContentLength is.
bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (x != b[i]) return false;
    }
    return true;
}

}  // namespace

std::string encodeFrame(std::string_view body) {
    std::string frame = "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n";
    frame.append(body);
    return frame;
}

bool parseContentLength(std::string_view value, size_t& length) {
    value = trimBlanks(value);
    if (value.empty()) return false;
    size_t result = 0;
    for (char c : value) {
        if (c < '0' || c > '9') return false;
        const size_t digit = static_cast<size_t>(c - '0');
        // Tested before multiplying, as size_t would wrap silently. With 64 bits,
        // 1844674407370955161 may be followed by a 5, which gives the maximum, but not by a 6.
        if (result > (std::numeric_limits<size_t>::max() - digit) / 10) return false;
        result = result * 10 + digit;
    }
    length = result;
    return true;
}

void FrameReader::feed(const char* bytes, size_t count) {
    if (state_ == State::kBroken || count == 0) return;
    // What was used is let go before the new bytes are kept, so the buffer holds one frame at most.
    if (consumed_ > 0) {
        pending_.erase(0, consumed_);
        consumed_ = 0;
    }
    pending_.append(bytes, count);
}

// Answers kNone both for an incomplete header and for one read to its end; next() tells them apart
// by state_.
FrameReader::Event FrameReader::readHeader() {
    const std::string_view rest(pending_.data() + consumed_, pending_.size() - consumed_);
    const size_t end = rest.find(kHeaderEnd);
    if (end == std::string_view::npos) {
        if (rest.size() > kMaxHeaderBytes) {
            state_ = State::kBroken;
            return Event::kBroken;
        }
        return Event::kNone;
    }
    // The limit is needed here too, for a long header that arrives together with its empty line.
    if (end > kMaxHeaderBytes) {
        state_ = State::kBroken;
        return Event::kBroken;
    }
    bool haveLength = false;
    size_t length = 0;
    // Keeping the last CR LF means the find below always succeeds. For "Content-Length: 5", end is
    // 17, the header is 19 bytes and 21 are consumed.
    std::string_view header = rest.substr(0, end + 2);  // every line with its CR LF
    while (!header.empty()) {
        const size_t lineEnd = header.find("\r\n");
        const std::string_view line = header.substr(0, lineEnd);
        header.remove_prefix(lineEnd + 2);
        const size_t colon = line.find(':');
        if (colon == std::string_view::npos) {
            state_ = State::kBroken;
            return Event::kBroken;
        }
        if (!equalsIgnoringCase(trimBlanks(line.substr(0, colon)), kContentLength)) continue;  // Content-Type and others
        size_t value = 0;
        // A second Content-Length breaks the stream even when it repeats the same value.
        if (haveLength || !parseContentLength(line.substr(colon + 1), value)) {
            state_ = State::kBroken;
            return Event::kBroken;
        }
        haveLength = true;
        length = value;
    }
    if (!haveLength) {
        state_ = State::kBroken;
        return Event::kBroken;
    }
    consumed_ += end + kHeaderEnd.size();
    bodyBytes_ = length;
    state_ = length > kMaxFrameBodyBytes ? State::kSkip : State::kBody;
    return Event::kNone;
}

// Called when next() is waiting for a header. clear() would keep the capacity, so a swap with an
// empty string is what frees the memory. Bytes of a partial header stay in pending_.
void FrameReader::letGoOfLargeBuffers() {
    if (consumed_ == pending_.size()) {
        pending_.clear();
        consumed_ = 0;
        if (pending_.capacity() > kKeptBufferBytes) std::string().swap(pending_);
    }
    if (body_.capacity() > kKeptBufferBytes) std::string().swap(body_);
}

FrameReader::Event FrameReader::next() {
    for (;;) {
        switch (state_) {
        case State::kBroken:
            return Event::kNone;
        case State::kHeader: {
            const Event event = readHeader();
            if (event != Event::kNone) return event;
            if (state_ == State::kHeader) {
                letGoOfLargeBuffers();
                return Event::kNone;
            }
            break;
        }
        case State::kBody: {
            // Nothing is consumed until the whole body is there. A length of 0 passes at once and
            // gives a frame with an empty body.
            if (pending_.size() - consumed_ < bodyBytes_) return Event::kNone;
            body_.assign(pending_, consumed_, bodyBytes_);
            consumed_ += bodyBytes_;
            state_ = State::kHeader;
            return Event::kFrame;
        }
        case State::kSkip: {
            const size_t take = std::min(bodyBytes_, pending_.size() - consumed_);
            consumed_ += take;
            bodyBytes_ -= take;
            // Bytes still left to skip mean that all of pending_ was used, so clearing it loses
            // nothing of the next frame.
            if (bodyBytes_ > 0) {
                pending_.clear();  // nothing of it is kept
                consumed_ = 0;
                return Event::kNone;
            }
            state_ = State::kHeader;
            return Event::kDropped;
        }
        }
    }
}
