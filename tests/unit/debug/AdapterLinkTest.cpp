// The link to the debug adapter under Wine: the one connection of the process named is accepted
// and framed both ways, one from any other process is closed at once, and a link nobody connects
// to, or whose stream cannot be read, ends with its reason; nothing ever waits without a bound.

#include <winsock2.h>
#include <ws2tcpip.h>

#include "debug/AdapterLink.h"
#include "MessagePump.h"
#include "framing/Framing.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

bool pumpUntil(const std::function<bool()>& done, DWORD timeoutMs) { return pumpMessagesUntil(done, timeoutMs); }

// A client of the link's, as dlv is: a blocking socket connected to the loopback port.
class Client {
public:
    explicit Client(unsigned short port) {
        socket_ = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        sockaddr_in address = {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(port);
        connected_ = connect(socket_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
        DWORD bound = 5000;
        setsockopt(socket_, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&bound), sizeof(bound));
    }
    ~Client() { closesocket(socket_); }
    bool connected() const { return connected_; }
    bool write(const std::string& bytes) { return send(socket_, bytes.data(), static_cast<int>(bytes.size()), 0) == static_cast<int>(bytes.size()); }
    // What arrives until the other side closes, the bound passes, or `want` bytes came.
    std::string read(size_t want) {
        std::string got;
        char buffer[4096];
        while (got.size() < want) {
            const int n = recv(socket_, buffer, sizeof(buffer), 0);
            if (n <= 0) break;
            got.append(buffer, static_cast<size_t>(n));
        }
        return got;
    }
    int readAtEnd() {
        char byte;
        return recv(socket_, &byte, 1, 0);  // 0: closed by the other side
    }
    void close() { closesocket(socket_); socket_ = INVALID_SOCKET; }

private:
    SOCKET socket_ = INVALID_SOCKET;
    bool connected_ = false;
};

struct Seen {
    bool connected = false;
    std::vector<std::string> messages;
    std::string closed;
};

void watch(AdapterLink& link, Seen& seen) {
    link.onConnected = [&seen] { seen.connected = true; };
    link.onMessage = [&seen](std::string body) { seen.messages.push_back(std::move(body)); };
    link.onClosed = [&seen](const std::string& why) { seen.closed = why; };
}

class AdapterLinkTest : public testing::Test {
protected:
    void SetUp() override {
        WSADATA data;
        ASSERT_EQ(WSAStartup(MAKEWORD(2, 2), &data), 0);
    }
    void TearDown() override { WSACleanup(); }
};

TEST_F(AdapterLinkTest, TheNamedProcessIsAcceptedAndFramesGoBothWays) {
    AdapterLink link;
    Seen seen;
    watch(link, seen);
    unsigned short port = 0;
    ASSERT_TRUE(link.listen(port));
    ASSERT_NE(port, 0);
    EXPECT_FALSE(link.send("{}")) << "nothing is sent before the adapter connected";
    ASSERT_TRUE(link.start(GetCurrentProcessId(), 10000));
    Client client(port);
    ASSERT_TRUE(client.connected());
    ASSERT_TRUE(pumpUntil([&] { return seen.connected; }, 10000));

    // Two frames in one write, and one split across two.
    const std::string stopped = R"({"seq":5,"type":"event","event":"stopped","body":{"reason":"pause"}})";
    const std::string answer = R"({"seq":6,"type":"response","request_seq":1,"success":true,"command":"initialize"})";
    ASSERT_TRUE(client.write(encodeFrame(stopped) + encodeFrame(answer).substr(0, 10)));
    ASSERT_TRUE(client.write(encodeFrame(answer).substr(10)));
    ASSERT_TRUE(pumpUntil([&] { return seen.messages.size() == 2; }, 10000));
    EXPECT_EQ(seen.messages[0], stopped);
    EXPECT_EQ(seen.messages[1], answer);

    const std::string request = R"({"seq":1,"type":"request","command":"threads"})";
    ASSERT_TRUE(link.send(request));
    EXPECT_EQ(client.read(encodeFrame(request).size()), encodeFrame(request));

    client.close();  // the adapter goes away
    ASSERT_TRUE(pumpUntil([&] { return !seen.closed.empty(); }, 10000));
    EXPECT_EQ(seen.closed, "closed");
    EXPECT_FALSE(link.send(request));
    EXPECT_EQ(link.refusedConnections(), 0);
}

TEST_F(AdapterLinkTest, TheSystemsTableNamesTheConnectionsOwner) {
    unsigned short port = 0;
    AdapterLink link;
    ASSERT_TRUE(link.listen(port));
    DWORD found = 0xFFFFFFFF;
    link.ownerOf = [&](std::uintptr_t connection, unsigned short listenPort, DWORD& owner) {
        const bool known = loopbackPeerOwner(connection, listenPort, owner);
        found = known ? owner : 0xFFFFFFFF;
        return known;
    };
    Seen seen;
    watch(link, seen);
    ASSERT_TRUE(link.start(GetCurrentProcessId(), 10000));
    Client client(port);
    ASSERT_TRUE(pumpUntil([&] { return seen.connected; }, 10000));
    // Windows names this process; Wine names no owner (0) for any connection.
    EXPECT_TRUE(found == GetCurrentProcessId() || found == 0) << found;
}

TEST_F(AdapterLinkTest, AConnectionOfAnotherProcessIsClosedAndNeverHeard) {
    AdapterLink link;
    Seen seen;
    watch(link, seen);
    unsigned short port = 0;
    ASSERT_TRUE(link.listen(port));
    // The system names another process as the connection's owner than the one waited for.
    link.ownerOf = [](std::uintptr_t, unsigned short, DWORD& owner) {
        owner = GetCurrentProcessId() + 4;
        return true;
    };
    ASSERT_TRUE(link.start(GetCurrentProcessId(), 1500));
    Client intruder(port);
    ASSERT_TRUE(intruder.connected());
    intruder.write(encodeFrame(R"({"seq":1,"type":"event","event":"stopped","body":{"reason":"pause"}})"));
    EXPECT_LE(intruder.readAtEnd(), 0) << "closed by the link";
    ASSERT_TRUE(pumpUntil([&] { return !seen.closed.empty(); }, 10000));
    EXPECT_EQ(seen.closed, "no connection") << "the bound passed with no connection of the adapter's";
    EXPECT_FALSE(seen.connected);
    EXPECT_TRUE(seen.messages.empty());
    EXPECT_EQ(link.refusedConnections(), 1);
}

TEST_F(AdapterLinkTest, AStreamThatIsNoFramesEndsTheLink) {
    AdapterLink link;
    Seen seen;
    watch(link, seen);
    unsigned short port = 0;
    ASSERT_TRUE(link.listen(port));
    ASSERT_TRUE(link.start(GetCurrentProcessId(), 10000));
    Client client(port);
    ASSERT_TRUE(pumpUntil([&] { return seen.connected; }, 10000));
    ASSERT_TRUE(client.write("Content-Length: twelve\r\n\r\n{}"));
    ASSERT_TRUE(pumpUntil([&] { return !seen.closed.empty(); }, 10000));
    EXPECT_EQ(seen.closed, "broken");
    EXPECT_TRUE(seen.messages.empty());
}

TEST_F(AdapterLinkTest, ClosingWhileWaitingEndsAtOnceAndSaysNothing) {
    AdapterLink link;
    Seen seen;
    watch(link, seen);
    unsigned short port = 0;
    ASSERT_TRUE(link.listen(port));
    ASSERT_TRUE(link.start(GetCurrentProcessId(), 60000));
    const ULONGLONG started = GetTickCount64();
    link.close();
    EXPECT_LT(GetTickCount64() - started, 2000u) << "the wait for a connection is not sat out";
    pumpUntil([] { return false; }, 200);
    EXPECT_TRUE(seen.closed.empty());
}

}  // namespace
