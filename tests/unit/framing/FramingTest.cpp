// The language server's stream: Content-Length frames read in pieces, and the JSON-RPC messages
// in them.

#include "framing/Framing.h"
#include "lsp/JsonRpc.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// Feeds the stream in pieces of the given size and writes down what came out.
std::vector<std::string> readAll(const std::string& stream, size_t piece) {
    FrameReader reader;
    std::vector<std::string> out;
    // The last piece is cut to what is left: a stream of 10 bytes in pieces of 7 goes in as 7 and
    // then 3. An empty stream feeds nothing and gives an empty list. The piece size must not be 0,
    // or the loop would not advance.
    for (size_t at = 0; at < stream.size(); at += piece) {
        reader.feed(stream.data() + at, std::min(piece, stream.size() - at));
        // One feed can complete several frames, so next() is asked until it says kNone before more
        // bytes go in: with both back-to-back frames in one piece, this loop turns twice. It ends
        // on a broken stream only because kBroken is reported once and kNone after that.
        for (FrameReader::Event e = reader.next(); e != FrameReader::Event::kNone; e = reader.next()) {
            if (e == FrameReader::Event::kFrame) out.push_back("frame:" + reader.body());
            if (e == FrameReader::Event::kDropped) out.push_back("dropped");
            if (e == FrameReader::Event::kBroken) out.push_back("broken");
        }
    }
    return out;
}

// The events are the strings readAll writes, in order: "frame:" with the body, "dropped" or
// "broken". An empty list means that the stream gives nothing, however it is cut.
struct StreamCase {
    const char* label;
    std::string stream;
    std::vector<std::string> events;
};

const StreamCase kStreamCases[] = {
    {"one frame", encodeFrame("{}"), {"frame:{}"}},
    {"two frames back to back", encodeFrame("[1]") + encodeFrame("[2]"), {"frame:[1]", "frame:[2]"}},
    {"an empty body", "Content-Length: 0\r\n\r\n" + encodeFrame("x"), {"frame:", "frame:x"}},
    {"Content-Type beside, any case, blanks around the value",
     "content-type: application/vscode-jsonrpc; charset=utf-8\r\nCONTENT-LENGTH:  3 \r\n\r\nabc", {"frame:abc"}},
    {"a body holding CR LF CR LF", encodeFrame("a\r\n\r\nb"), {"frame:a\r\n\r\nb"}},
    {"a frame not yet complete gives nothing", "Content-Length: 10\r\n\r\nabc", {}},
    {"no Content-Length", "Content-Type: x\r\n\r\n{}", {"broken"}},
    {"a value that is no number", "Content-Length: 1x\r\n\r\n{}", {"broken"}},
    {"a negative value", "Content-Length: -1\r\n\r\n{}", {"broken"}},
    {"a value past any size", "Content-Length: 99999999999999999999999999\r\n\r\n{}", {"broken"}},
    {"two lengths", "Content-Length: 2\r\nContent-Length: 2\r\n\r\n{}", {"broken"}},
    {"a header line without a colon", "Content-Length 2\r\n\r\n{}", {"broken"}},
    {"nothing read after the stream broke", "garbage\r\n\r\n" + encodeFrame("{}"), {"broken"}},
    {"a header that never ends", std::string(kMaxHeaderBytes + 10, 'a'), {"broken"}},
    {"a frame over the limit is skipped, the next one read",
     "Content-Length: " + std::to_string(kMaxFrameBodyBytes + 1) + "\r\n\r\n" +
         std::string(kMaxFrameBodyBytes + 1, 'z') + encodeFrame("next"),
     {"dropped", "frame:next"}},
};

// A case must give the same events for every piece size, so what the reader has seen so far has to
// survive a cut at any byte: inside a header name, between CR and LF, or in a body.
TEST(FrameReaderTest, ReadsFramesInAnyPieces) {
    for (const StreamCase& c : kStreamCases) {
        // Whole, a byte at a time (short streams), and in pieces that cut headers and bodies.
        std::vector<size_t> pieces = {c.stream.size() == 0 ? 1 : c.stream.size(), 7, 4096};
        // Long streams skip the byte-wise run, which costs one feed per byte. The stream with the
        // skipped frame is longer than 8 MiB, since a body of that size is still accepted further
        // down.
        if (c.stream.size() < 100000) pieces.push_back(1);
        for (size_t piece : pieces) {
            EXPECT_EQ(readAll(c.stream, piece), c.events) << c.label << ", pieces of " << piece;
        }
    }
}

TEST(FrameReaderTest, AnOversizedFrameIsNotHeld) {
    // The skipped body passes through in pieces; the reader keeps no more than one piece of it.
    FrameReader reader;
    // The announced length is over the limit, but the header alone gives kNone: a drop is reported
    // when the whole body has passed, not when its size is known.
    const std::string header = "Content-Length: " + std::to_string(kMaxFrameBodyBytes * 2) + "\r\n\r\n";
    reader.feed(header.data(), header.size());
    EXPECT_EQ(reader.next(), FrameReader::Event::kNone);
    const std::string piece(1 << 20, 'q');
    // Here fed counts the bytes before the current piece, so the piece that reaches twice the
    // limit is the one that must give kDropped. Twice the limit has to be a multiple of the 1 MiB
    // piece; otherwise the last piece would leave 'q' bytes in front of the next header.
    for (size_t fed = 0; fed < kMaxFrameBodyBytes * 2; fed += piece.size()) {
        reader.feed(piece.data(), piece.size());
        const FrameReader::Event e = reader.next();
        if (fed + piece.size() < kMaxFrameBodyBytes * 2) ASSERT_EQ(e, FrameReader::Event::kNone);
        else EXPECT_EQ(e, FrameReader::Event::kDropped);
    }
    // A drop is not a broken stream: the next frame must still be read, which also shows that the
    // skip ended on the exact byte.
    const std::string after = encodeFrame("ok");
    reader.feed(after.data(), after.size());
    ASSERT_EQ(reader.next(), FrameReader::Event::kFrame);
    EXPECT_EQ(reader.body(), "ok");
}

TEST(FramingTest, ALargeFrameIsNotHeldOnceRead) {
    FrameReader reader;
    const std::string large = encodeFrame(std::string(8u << 20, 'x'));
    // The body is 8388608 bytes, 128 pieces of 65536, and the header comes on top, so a short last
    // piece completes the frame. That piece is not followed by next() in the loop; the call after
    // the loop takes the frame.
    for (size_t fed = 0; fed < large.size(); fed += 65536) {
        reader.feed(large.data() + fed, std::min<size_t>(65536, large.size() - fed));
        if (fed + 65536 < large.size()) {
            ASSERT_EQ(reader.next(), FrameReader::Event::kNone);
        }
    }
    ASSERT_EQ(reader.next(), FrameReader::Event::kFrame);
    EXPECT_EQ(reader.body().size(), 8u << 20);
    EXPECT_EQ(reader.next(), FrameReader::Event::kNone);  // drained
    // Measured after the next() that found nothing more, when the large body has been used. The
    // bound is on capacity, not size, because a buffer that is merely cleared can keep its
    // allocation.
    EXPECT_LE(reader.heldCapacity(), 2 * kKeptBufferBytes);
    // Small frames go on as before, a split one too.
    const std::string small = encodeFrame("{}") + encodeFrame("[1]");
    // Without its last byte the second frame lacks the closing ']', so the first one comes out and
    // the second has to wait across the kNone for the byte fed below.
    reader.feed(small.data(), small.size() - 1);
    ASSERT_EQ(reader.next(), FrameReader::Event::kFrame);
    EXPECT_EQ(reader.body(), "{}");
    EXPECT_EQ(reader.next(), FrameReader::Event::kNone);
    reader.feed(small.data() + small.size() - 1, 1);
    ASSERT_EQ(reader.next(), FrameReader::Event::kFrame);
    EXPECT_EQ(reader.body(), "[1]");
}

// The id stays 0 and the method empty where the message has none or is invalid. A request with a
// string id also leaves id at 0; its id is found in rawId.
struct IncomingCase {
    const char* label;
    std::string body;
    IncomingMessage::Kind kind;
    int64_t id;
    std::string method;
};

using Kind = IncomingMessage::Kind;
// A method with an id makes a request, a method without one a notification. Without a method it
// must be a response: a number as id and exactly one of result and error, where a null result
// counts as present. SortsIncomingMessages picks rows 0, 2 and 4 by index, so new rows belong
// after those.
const IncomingCase kIncomingCases[] = {
    {"a result", R"({"jsonrpc":"2.0","id":7,"result":{"items":[]}})", Kind::kResponse, 7, ""},
    {"a null result", R"({"jsonrpc":"2.0","id":8,"result":null})", Kind::kResponse, 8, ""},
    {"an error", R"({"jsonrpc":"2.0","id":9,"error":{"code":-32800,"message":"cancelled"}})", Kind::kResponse, 9, ""},
    {"a notification", R"({"jsonrpc":"2.0","method":"window/logMessage","params":{"type":3}})", Kind::kNotification,
     0, "window/logMessage"},
    {"a request of the server's, string id", R"({"jsonrpc":"2.0","id":"a1","method":"workspace/configuration"})",
     Kind::kRequest, 0, "workspace/configuration"},
    {"not JSON", R"({"jsonrpc":"2.0","id":1,"result":)", Kind::kInvalid, 0, ""},
    {"invalid UTF-8 in a string", "{\"jsonrpc\":\"2.0\",\"id\":1,\"result\":\"\xC3\x28\"}", Kind::kInvalid, 0, ""},
    {"a lone surrogate escape is not taken", R"({"jsonrpc":"2.0","id":1,"result":"\ud800"})", Kind::kInvalid, 0, ""},
    {"not an object", R"([1,2])", Kind::kInvalid, 0, ""},
    {"no version", R"({"id":1,"result":null})", Kind::kInvalid, 0, ""},
    {"another version", R"({"jsonrpc":"1.0","id":1,"result":null})", Kind::kInvalid, 0, ""},
    {"both result and error", R"({"jsonrpc":"2.0","id":1,"result":1,"error":{}})", Kind::kInvalid, 0, ""},
    {"neither result nor error", R"({"jsonrpc":"2.0","id":1})", Kind::kInvalid, 0, ""},
    {"a response to a string id is none of ours", R"({"jsonrpc":"2.0","id":"1","result":null})", Kind::kInvalid, 0,
     ""},
    {"a method that is no string", R"({"jsonrpc":"2.0","method":5})", Kind::kInvalid, 0, ""},
    {"an empty body", "", Kind::kInvalid, 0, ""},
};

TEST(JsonRpcTest, SortsIncomingMessages) {
    for (const IncomingCase& c : kIncomingCases) {
        const IncomingMessage m = parseIncoming(c.body);
        EXPECT_EQ(m.kind, c.kind) << c.label;
        EXPECT_EQ(m.id, c.id) << c.label;
        EXPECT_EQ(m.method, c.method) << c.label;
    }
    // An error response has the same kind as a result; the failed flag is what tells them apart.
    // Row 2 carries the code -32800, which must equal kRequestCancelled.
    const IncomingMessage failed = parseIncoming(kIncomingCases[2].body);
    EXPECT_TRUE(failed.failed);
    EXPECT_EQ(failed.errorCode, kRequestCancelled);
    EXPECT_TRUE(parseIncoming(kIncomingCases[0].body).result.contains("items"));
    EXPECT_EQ(parseIncoming(kIncomingCases[4].body).rawId, "a1");
}

// The bodies are parsed again and compared by key, so the order of keys and the spacing of the
// text are free to change.
TEST(JsonRpcTest, WritesMessagesThatReadBack) {
    const nlohmann::json params = {{"textDocument", {{"uri", "file:///C:/x.go"}}}};
    const nlohmann::json request = nlohmann::json::parse(requestBody(3, "textDocument/completion", params));
    EXPECT_EQ(request["jsonrpc"], "2.0");
    EXPECT_EQ(request["id"], 3);
    EXPECT_EQ(request["method"], "textDocument/completion");
    EXPECT_EQ(request["params"], params);
    // Null params are left out rather than written as null, and there is no id, which would turn
    // the notification into a request.
    const nlohmann::json note = nlohmann::json::parse(notificationBody("exit", nullptr));
    EXPECT_FALSE(note.contains("id"));
    EXPECT_FALSE(note.contains("params"));
    // A response carries the id back in the type it came in: here a string, in the error below the
    // number 4.
    EXPECT_EQ(nlohmann::json::parse(responseBody("a1", nullptr))["id"], "a1");
    EXPECT_EQ(nlohmann::json::parse(errorResponseBody(4, kMethodNotFound, "no"))["error"]["code"], kMethodNotFound);
}

TEST(JsonRpcTest, TextThatIsNotUtf8IsWrittenNotThrown) {
    // An ANSI document's byte 0xE9 travels as U+FFFD; the rest of the text is kept.
    const std::string body = notificationBody("textDocument/didChange", {{"text", std::string("caf\xE9!")}});
    // By default nlohmann::json throws when it writes a string that is not UTF-8. 0xE9 opens a
    // 3-byte sequence that '!' cannot continue, so that one byte becomes EF BF BD and the '!'
    // stays.
    const nlohmann::json back = nlohmann::json::parse(body);
    EXPECT_EQ(back["params"]["text"], "caf\xEF\xBF\xBD!");
}

}  // namespace
