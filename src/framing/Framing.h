#pragma once
// Content-Length framing, as the language server protocol and the debug adapter protocol both frame
// their streams, read incrementally as reads arrive.
// A frame is a header section of "Name: value" lines, each ended by CR LF, an empty line, and then as
// many body bytes as its Content-Length says. Pure C++: no <windows.h>.

#include <cstddef>
#include <string>
#include <string_view>

// The largest body that is kept; a longer one is skipped without being held, and dropped.
constexpr size_t kMaxFrameBodyBytes = size_t{64} << 20;
// A header section longer than this, with no empty line, is no header: the stream is broken.
constexpr size_t kMaxHeaderBytes = 8192;
// Buffers grown past this by a large frame are let go once all that was fed is used.
constexpr size_t kKeptBufferBytes = size_t{1} << 20;

// The frame around a body, as written to the server.
std::string encodeFrame(std::string_view body);

class FrameReader {
public:
    enum class Event {
        kNone,       // nothing complete yet: feed more
        kFrame,      // body() holds one complete body
        kDropped,    // a frame too large for kMaxFrameBodyBytes was skipped
        kBroken,     // the header cannot be read; nothing after it can be trusted (restart)
    };

    // Appends bytes read from the stream; then call next() until it answers kNone.
    void feed(const char* bytes, size_t count);
    Event next();
    // The body of the last kFrame, until next() is called again; moved out by the caller if it wants.
    std::string& body() { return body_; }
    // The memory the reader holds on to, for the tests.
    size_t heldCapacity() const { return pending_.capacity() + body_.capacity(); }

private:
    enum class State { kHeader, kBody, kSkip, kBroken };
    Event readHeader();
    void letGoOfLargeBuffers();

    State state_ = State::kHeader;
    std::string pending_;    // bytes fed and not consumed
    size_t consumed_ = 0;    // of pending_, already used
    size_t bodyBytes_ = 0;   // of the frame in kBody / left to skip in kSkip
    std::string body_;
};

// Reads a Content-Length value: decimal digits only, optional blanks around; false otherwise or
// when it would not fit in a size_t.
bool parseContentLength(std::string_view value, size_t& length);
