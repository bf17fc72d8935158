/*
 * Requests go out as whole frames, and every lookup goes through find(), which scans the kept
 * messages and has readOne() fetch one more when it runs past the end. Nothing here removes a
 * message, so a response that arrives while an event is awaited is still found later. No thread
 * reads in the background: bytes leave the socket only while a caller waits.
 */
#include "BareDapClient.h"

using nlohmann::json;
using Clock = std::chrono::steady_clock;

bool readable(SOCKET socket, Clock::time_point deadline) {
    // Rounds down to whole milliseconds, so less than one left counts as expired.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return false;
    fd_set waiting;
    FD_ZERO(&waiting);
    FD_SET(socket, &waiting);
    // 2500 ms left becomes 2 s and 500000 us.
    timeval wait{static_cast<long>(left / 1000), static_cast<long>(left % 1000) * 1000};
    // A timeout gives 0 and an error -1, both false. A closed connection also counts as readable;
    // recv then reports it.
    return select(0, &waiting, nullptr, nullptr, &wait) == 1;
}

Socket listenOnLoopback(unsigned short& port) {
    Socket listener(socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
    if (listener.get() == INVALID_SOCKET) return listener;
    SetHandleInformation(reinterpret_cast<HANDLE>(listener.get()), HANDLE_FLAG_INHERIT, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int length = sizeof(address);
    // The zeroed port makes bind pick a free one, so getsockname must come after it to learn
    // which.
    if (bind(listener.get(), reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 || listen(listener.get(), 1) != 0 ||
        getsockname(listener.get(), reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return Socket();
    port = ntohs(address.sin_port);
    return listener;
}

int DapClient::request(const std::string& command, const json& arguments) {
    // Counting up before use makes the first seq 1, which leaves 0 free to mean failure.
    const json message = {{"seq", ++seq_}, {"type", "request"}, {"command", command}, {"arguments", arguments}};
    const std::string frame = encodeFrame(message.dump());
    for (size_t sent = 0; sent < frame.size();) {
        // send may take only part of the frame, so the loop goes on from the first unsent byte.
        const int n = send(socket_, frame.data() + sent, static_cast<int>(frame.size() - sent), 0);
        if (n <= 0) return 0;
        sent += static_cast<size_t>(n);
    }
    return seq_;
}

std::optional<size_t> DapClient::find(size_t from, const std::function<bool(const json&)>& matches, std::chrono::seconds within) {
    const auto deadline = Clock::now() + within;
    for (size_t i = from;; ++i) {
        // Messages already kept are tested without looking at the clock; the one deadline covers
        // all further reads.
        while (i >= received.size()) {
            if (!readOne(deadline)) return std::nullopt;
        }
        if (matches(received[i])) return i;
    }
}

std::optional<json> DapClient::response(int seq, std::chrono::seconds within) {
    const auto at = find(0, [seq](const json& m) { return m.value("type", "") == "response" && m.value("request_seq", 0) == seq; },
                         within);
    return at ? std::optional<json>(received[*at]) : std::nullopt;
}

std::optional<json> DapClient::event(size_t from, const std::string& name, std::chrono::seconds within) {
    const auto at = find(from, [&name](const json& m) { return m.value("type", "") == "event" && m.value("event", "") == name; },
                         within);
    return at ? std::optional<json>(received[*at]) : std::nullopt;
}

std::string DapClient::transcript() const {
    std::string text;
    for (const json& m : received) text += m.dump().substr(0, 400) + "\n";
    return text;
}

bool DapClient::readOne(Clock::time_point deadline) {
    for (;;) {
        // Buffered frames come first: one recv can bring several, and waiting on the socket while
        // a whole message lies here could time out.
        switch (frames_.next()) {
        case FrameReader::Event::kFrame: {
            json message = json::parse(frames_.body(), nullptr, false);
            // With exceptions off, a body that is not JSON comes back as a discarded value.
            if (message.is_discarded()) return false;
            received.push_back(std::move(message));
            return true;
        }
        case FrameReader::Event::kNone: break;
        default: return false;
        }
        if (!readable(socket_, deadline)) return false;
        char buffer[65536];
        const int n = recv(socket_, buffer, sizeof(buffer), 0);
        if (n <= 0) return false;
        frames_.feed(buffer, static_cast<size_t>(n));
    }
}
