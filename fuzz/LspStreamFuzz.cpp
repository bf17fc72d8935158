// The language server's stream: Content-Length frames read in pieces, their JSON-RPC messages, what
// is shown of an answer, and positions through the body's lines.
// Input: byte 0 is the piece size of the second reading; the rest is the stream.

#include "FuzzInput.h"

#include "lsp/Answers.h"
#include "framing/Framing.h"
#include "lsp/JsonRpc.h"
#include "lsp/Positions.h"

#include <string>
#include <vector>

namespace {

struct Read {
    std::vector<std::string> events;  // "f" + body, "d", "b"
};

Read readStream(const std::string& stream, size_t piece) {
    FrameReader reader;
    Read read;
    for (size_t at = 0; at < stream.size(); at += piece) {
        reader.feed(stream.data() + at, std::min(piece, stream.size() - at));
        for (FrameReader::Event e = reader.next(); e != FrameReader::Event::kNone; e = reader.next()) {
            FUZZ_CHECK(read.events.empty() || read.events.back() != "b");  // nothing after a break
            if (e == FrameReader::Event::kFrame) read.events.push_back("f" + reader.body());
            if (e == FrameReader::Event::kDropped) read.events.push_back("d");
            if (e == FrameReader::Event::kBroken) read.events.push_back("b");
        }
    }
    return read;
}

void checkAnswer(const nlohmann::json& result) {
    const std::string list = completionListText(result, '\n');
    if (!list.empty()) {
        FUZZ_CHECK(list.front() != '\n' && list.back() != '\n');
        FUZZ_CHECK(list.find("\n\n") == std::string::npos);
    }
    CallTip tip;
    if (signatureCallTip(result, tip)) {
        FUZZ_CHECK(!tip.text.empty());
        FUZZ_CHECK(tip.highlightStart <= tip.highlightEnd && tip.highlightEnd <= tip.text.size());
    }
}

void checkPositions(const std::string& text) {
    for (size_t offset = 0; offset <= text.size(); offset += 1 + offset / 8) {
        const LspPosition position = positionOfOffset(text, offset);
        const size_t back = offsetOfPosition(text, position);
        FUZZ_CHECK(back <= offset);
        FUZZ_CHECK(positionOfOffset(text, back) == position);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const size_t piece = 1 + data[0] % 64;
    const std::string stream(reinterpret_cast<const char*>(data) + 1, size - 1);

    // However the pipe cuts the stream, the same frames come out.
    const Read whole = readStream(stream, stream.size() + 1);
    const Read cut = readStream(stream, piece);
    FUZZ_CHECK(whole.events == cut.events);

    for (const std::string& event : whole.events) {
        if (event[0] != 'f') continue;
        const std::string body = event.substr(1);
        // A frame written again reads back as the same body.
        const Read again = readStream(encodeFrame(body), piece);
        FUZZ_CHECK(again.events.size() == 1 && again.events[0] == event);
        const IncomingMessage message = parseIncoming(body);
        if (message.kind == IncomingMessage::Kind::kResponse) checkAnswer(message.result);
        if (message.kind != IncomingMessage::Kind::kInvalid) checkAnswer(message.params);
        checkPositions(body);
    }
    // The stream's own bytes as a document.
    checkPositions(stream.substr(0, 2048));
    return 0;
}
