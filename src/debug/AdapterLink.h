#pragma once
// The connection to the debug adapter (dlv dap in its reverse mode: the plugin listens, dlv
// connects): a TCP socket on the loopback address only, on a port the system picks; the one
// connection accepted is the one whose other end belongs to the process the plugin started, any
// other is closed at once (delve does what its client asks, `call` included, so no other local
// program may be its client). Frames are read on a thread of their own and handed to the thread
// that made the link through a message-only window; a write is one send of header and body.

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

// The process the system names as the owner of the other end of a loopback connection to the
// listener's port (0 when it names none); false when the connection is not in its table.
bool loopbackPeerOwner(std::uintptr_t connection, unsigned short listenPort, DWORD& owner);

class AdapterLink {
public:
    AdapterLink();
    ~AdapterLink();
    AdapterLink(const AdapterLink&) = delete;
    AdapterLink& operator=(const AdapterLink&) = delete;

    // Listens on 127.0.0.1 at a port of the system's choosing; false when no socket can be had.
    bool listen(unsigned short& port);
    // Waits on a thread of its own, at most acceptMs, for the connection of the process `owner`,
    // then reads its frames. False when the link was not listening.
    bool start(DWORD owner, DWORD acceptMs);
    // One frame, header and body in one write; false when there is no connection (yet or any more).
    bool send(std::string_view body);
    // Ends the connection and the thread; nothing is handed over after it.
    void close();
    bool connected() const { return connected_; }
    // Connections closed because another process made them.
    int refusedConnections() const { return refused_; }

    // How the owner of a connection is found (loopbackPeerOwner unless set): for the tests.
    std::function<bool(std::uintptr_t connection, unsigned short listenPort, DWORD& owner)> ownerOf;

    // On the thread that made the link, from its message loop.
    std::function<void()> onConnected;
    std::function<void(std::string body)> onMessage;
    // The connection ended: "no connection" (none from the process within the bound), "closed"
    // (the adapter closed it), "broken" (what it wrote cannot be read as frames).
    std::function<void(const std::string& why)> onClosed;

private:
    static LRESULT CALLBACK windowProc(HWND, UINT, WPARAM, LPARAM);
    void run(DWORD owner, DWORD acceptMs);
    void post(int kind, std::string text);
    void deliver();

    HWND window_ = nullptr;
    std::uintptr_t listener_ = ~std::uintptr_t{0};
    std::uintptr_t connection_ = ~std::uintptr_t{0};
    unsigned short port_ = 0;
    std::thread thread_;
    std::atomic<bool> stopping_{false};
    std::atomic<bool> connected_{false};
    std::atomic<int> refused_{0};
    std::mutex sendLock_;
    std::mutex queueLock_;
    struct Handed {
        int kind;
        std::string text;
    };
    std::vector<Handed> queue_;
};
