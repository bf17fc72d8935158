#pragma once
// A bare client of the debug adapter protocol over a loopback socket, for the tests and benchmarks
// that drive the real dlv.exe themselves (not through the plugin): requests out, each frame in one
// write (a header and body written apart cost Wine about 44 ms each), and every message read in,
// kept in order. Every wait is bounded.
#include <winsock2.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "framing/Framing.h"

// An owned socket, closed with the object.
class Socket {
public:
    Socket() = default;
    explicit Socket(SOCKET socket) : socket_(socket) {}
    ~Socket() { if (socket_ != INVALID_SOCKET) closesocket(socket_); }
    Socket(Socket&& other) noexcept : socket_(other.socket_) { other.socket_ = INVALID_SOCKET; }
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    SOCKET get() const { return socket_; }

private:
    SOCKET socket_ = INVALID_SOCKET;
};

// True when the socket has something to read (or a connection to accept) before the deadline.
bool readable(SOCKET socket, std::chrono::steady_clock::time_point deadline);

// A listener on 127.0.0.1 at a port the system picks, kept from the programs this one starts
// (they inherit handles); its port in `port`, an invalid socket when none could be had.
Socket listenOnLoopback(unsigned short& port);

class DapClient {
public:
    static constexpr std::chrono::seconds kAnswerWithin{30};

    explicit DapClient(SOCKET socket) : socket_(socket) {}

    // Sends a request; its seq, or 0 when it could not be written.
    int request(const std::string& command, const nlohmann::json& arguments = nlohmann::json::object());

    // The first message from index `from` on that matches, read as it comes until the time is up;
    // its index, or none (the time ran out or the adapter closed the connection).
    std::optional<size_t> find(size_t from, const std::function<bool(const nlohmann::json&)>& matches,
                               std::chrono::seconds within);
    // The response to a request, read until it comes (an answer takes milliseconds; launch, which
    // builds the program, takes longer).
    std::optional<nlohmann::json> response(int seq, std::chrono::seconds within = kAnswerWithin);
    // The first event of that name from index `from` on.
    std::optional<nlohmann::json> event(size_t from, const std::string& name, std::chrono::seconds within = kAnswerWithin);
    // Everything read so far, for a failure's message.
    std::string transcript() const;

    std::vector<nlohmann::json> received;

private:
    bool readOne(std::chrono::steady_clock::time_point deadline);

    SOCKET socket_;
    int seq_ = 0;
    FrameReader frames_;
};
