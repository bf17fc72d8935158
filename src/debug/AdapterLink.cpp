/*
 * Accepts one loopback TCP connection from a given process, reads frames from it on a worker
 * thread and hands them to the thread that made the object. The calls go listen(), start(), then
 * send() as wanted, and close(). run() queues what happens with post(), which wakes a message-only
 * window, and deliver() calls the callbacks from there. stopping_ ends the worker, sendLock_
 * guards the connection and keeps frames whole, and queueLock_ guards the queue. winsock2.h stands
 * first because windows.h, which the class header includes, would otherwise bring in the older
 * winsock.h with clashing declarations.
 */
#include <winsock2.h>
#include <ws2tcpip.h>
#include <iphlpapi.h>

#include "debug/AdapterLink.h"

#include "framing/Framing.h"

#include <algorithm>

namespace {

constexpr wchar_t kWindowClass[] = L"KeltoAdapterLink";
constexpr UINT kHandOver = WM_APP + 0x2D1;
enum Kind { kConnected, kMessage, kClosed };
constexpr DWORD kPollMs = 100;  // how often a wait looks at whether the link is closing

SOCKET asSocket(std::uintptr_t value) { return static_cast<SOCKET>(value); }
constexpr std::uintptr_t kNoSocket = ~std::uintptr_t{0};

// The module the class is registered for: this one, so that the class goes when the last window
// of it does and the library can be unloaded and loaded again.
HINSTANCE thisModule() {
    HMODULE module = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&thisModule), &module);
    return module;
}
// Windows of the class now alive. Windows refuses to unregister a class that still has one, so
// that waits for zero. A plain int, so links have to be made and destroyed on one thread.
int liveWindows = 0;

void closeSocket(std::uintptr_t& socket) {
    if (socket == kNoSocket) return;
    closesocket(asSocket(socket));  // the handle goes whatever it answers
    socket = kNoSocket;
}

}  // namespace

// Looks for the client's own end of the connection, where the local port is the peer's and the
// remote port is the listener's. With a listener on 50000 and a client on 50123, the row wanted
// has local port 50123 and remote port 50000; the mirrored row belongs to the accepting process.
bool loopbackPeerOwner(std::uintptr_t connection, unsigned short listenPort, DWORD& owner) {
    owner = 0;
    sockaddr_in peer = {};
    int peerSize = sizeof(peer);
    if (getpeername(asSocket(connection), reinterpret_cast<sockaddr*>(&peer), &peerSize) != 0) return false;
    if (peer.sin_addr.s_addr != htonl(INADDR_LOOPBACK)) return false;
    const unsigned short peerPort = ntohs(peer.sin_port);
    for (int attempt = 0; attempt < 3; ++attempt) {
        DWORD size = 0;
        GetExtendedTcpTable(nullptr, &size, FALSE, AF_INET, TCP_TABLE_OWNER_PID_CONNECTIONS, 0);  // its size only
        // Connections may appear between the two calls, so there is room for 16 more rows; if that
        // is still too little, the call fails and the next attempt asks for the size again.
        std::vector<char> table(size + 16 * sizeof(MIB_TCPROW_OWNER_PID));
        size = static_cast<DWORD>(table.size());
        if (GetExtendedTcpTable(table.data(), &size, FALSE, AF_INET, TCP_TABLE_OWNER_PID_CONNECTIONS, 0) == NO_ERROR) {
            const auto* rows = reinterpret_cast<const MIB_TCPTABLE_OWNER_PID*>(table.data());
            for (DWORD i = 0; i < rows->dwNumEntries; ++i) {
                const MIB_TCPROW_OWNER_PID& row = rows->table[i];
                if (row.dwLocalAddr == htonl(INADDR_LOOPBACK) && ntohs(static_cast<u_short>(row.dwLocalPort)) == peerPort &&
                    ntohs(static_cast<u_short>(row.dwRemotePort)) == listenPort) {
                    owner = row.dwOwningPid;
                    return true;
                }
            }
        }
        Sleep(10);  // the table may not hold a connection accepted a moment ago
    }
    return false;
}

namespace {
}  // namespace

AdapterLink::AdapterLink() {
    WSADATA data;
    WSAStartup(MAKEWORD(2, 2), &data);  // counted by the system: each link has its own start and end
    const HINSTANCE module = thisModule();
    WNDCLASSEXW windowClass = {};
    windowClass.cbSize = sizeof(windowClass);
    windowClass.lpfnWndProc = &AdapterLink::windowProc;
    windowClass.hInstance = module;
    windowClass.lpszClassName = kWindowClass;
    RegisterClassExW(&windowClass);  // fails harmlessly when the class is registered already
    window_ = CreateWindowExW(0, kWindowClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, module, nullptr);
    if (window_ == nullptr) {
        if (liveWindows == 0) UnregisterClassW(kWindowClass, module);
        return;
    }
    ++liveWindows;
    SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
}

AdapterLink::~AdapterLink() {
    // The worker has to be joined first: it posts to the window and uses Winsock, and both go
    // below.
    close();
    if (window_ != nullptr) {
        SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
        DestroyWindow(window_);
        if (--liveWindows == 0) UnregisterClassW(kWindowClass, thisModule());  // a failure leaves it registered
    }
    WSACleanup();
}

bool AdapterLink::listen(unsigned short& port) {
    if (listener_ != kNoSocket || window_ == nullptr) return false;
    const SOCKET listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (listener == INVALID_SOCKET) return false;
    listener_ = static_cast<std::uintptr_t>(listener);
    // Not handed to the children the plugin starts: dlv must not hold the plugin's listener.
    SetHandleInformation(reinterpret_cast<HANDLE>(listener), HANDLE_FLAG_INHERIT, 0);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    int size = sizeof(address);
    if (bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 || ::listen(listener, 4) != 0 ||
        getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
        closeSocket(listener_);
        return false;
    }
    // Binding to port 0 lets the system choose, so the real number is known only from getsockname.
    // run() needs it later to find the owner of the peer.
    port_ = ntohs(address.sin_port);
    port = port_;
    return true;
}

bool AdapterLink::start(DWORD owner, DWORD acceptMs) {
    // A finished worker is still joinable, so a second start() is refused until close() has joined
    // it and listen() has opened a new listener.
    if (listener_ == kNoSocket || thread_.joinable()) return false;
    stopping_ = false;
    thread_ = std::thread([this, owner, acceptMs] { run(owner, acceptMs); });
    return true;
}

void AdapterLink::run(DWORD owner, DWORD acceptMs) {
    const ULONGLONG deadline = GetTickCount64() + acceptMs;
    SOCKET connection = INVALID_SOCKET;
    while (!stopping_ && connection == INVALID_SOCKET) {
        const ULONGLONG now = GetTickCount64();
        if (now >= deadline) break;
        fd_set readable;
        FD_ZERO(&readable);
        FD_SET(asSocket(listener_), &readable);
        // Waits in slices so that close() is noticed within about 100 ms: with 250 ms left it
        // waits 100, with 30 left it waits 30, given to select as 30000 microseconds.
        const DWORD waitMs = static_cast<DWORD>(std::min<ULONGLONG>(deadline - now, kPollMs));
        timeval wait = {static_cast<long>(waitMs / 1000), static_cast<long>((waitMs % 1000) * 1000)};
        if (select(0, &readable, nullptr, nullptr, &wait) <= 0) continue;
        const SOCKET accepted = accept(asSocket(listener_), nullptr, nullptr);
        if (accepted == INVALID_SOCKET) continue;
        DWORD from = 0;
        const bool known = ownerOf ? ownerOf(static_cast<std::uintptr_t>(accepted), port_, from)
                                   : loopbackPeerOwner(static_cast<std::uintptr_t>(accepted), port_, from);
        // Where the system names no owner (0; Wine names none) the connection cannot be told
        // from another's, and is taken: Windows names every one.
        if (known && (from == owner || from == 0)) {
            connection = accepted;
        } else {
            closesocket(accepted);  // another program's: never a client of the adapter
            ++refused_;
        }
    }
    if (connection == INVALID_SOCKET) {
        if (!stopping_) post(kClosed, "no connection");
        return;
    }
    {
        // Published under the lock because close() reads it from another thread to shut the socket
        // down. If close() came earlier it found no socket here, but stopping_ was set before
        // that, so the read loop below does not begin.
        const std::lock_guard<std::mutex> lock(sendLock_);
        connection_ = static_cast<std::uintptr_t>(connection);
    }
    connected_ = true;
    post(kConnected, std::string());
    FrameReader reader;
    char buffer[64 * 1024];
    std::string why = "closed";
    while (!stopping_) {
        const int got = recv(connection, buffer, sizeof(buffer), 0);
        if (got <= 0) break;
        reader.feed(buffer, static_cast<size_t>(got));
        FrameReader::Event event;
        while ((event = reader.next()) != FrameReader::Event::kNone) {
            if (event == FrameReader::Event::kFrame) post(kMessage, std::move(reader.body()));
            if (event == FrameReader::Event::kBroken) break;
        }
        if (event == FrameReader::Event::kBroken) {
            why = "broken";
            break;
        }
    }
    connected_ = false;
    if (!stopping_) post(kClosed, why);
}

bool AdapterLink::send(std::string_view body) {
    const std::lock_guard<std::mutex> lock(sendLock_);
    if (connection_ == kNoSocket || !connected_) return false;
    const std::string frame = encodeFrame(body);  // one write: header and body apart cost a round trip each
    size_t sent = 0;
    // send may take only part of the bytes; the rest follows from the offset reached. The cap of 1
    // << 30 keeps each length within an int.
    while (sent < frame.size()) {
        const int wrote = ::send(asSocket(connection_), frame.data() + sent, static_cast<int>(std::min<size_t>(frame.size() - sent, 1 << 30)), 0);
        if (wrote <= 0) return false;
        sent += static_cast<size_t>(wrote);
    }
    return true;
}

void AdapterLink::close() {
    stopping_ = true;
    {
        const std::lock_guard<std::mutex> lock(sendLock_);
        if (connection_ != kNoSocket) shutdown(asSocket(connection_), SD_BOTH);  // ends the reader's recv
    }
    // The sockets are closed only after the join, as the worker uses both; closed earlier, a
    // handle value could be given to another socket while the worker still reads from it.
    if (thread_.joinable()) thread_.join();
    closeSocket(connection_);
    closeSocket(listener_);
    connected_ = false;
    // Items the worker queued before it ended are thrown away; wake-ups already posted then find
    // an empty queue.
    const std::lock_guard<std::mutex> lock(queueLock_);
    queue_.clear();
}

void AdapterLink::post(int kind, std::string text) {
    {
        const std::lock_guard<std::mutex> lock(queueLock_);
        queue_.push_back({kind, std::move(text)});
    }
    PostMessageW(window_, kHandOver, 0, 0);  // one wake-up may carry several: deliver takes all
}

void AdapterLink::deliver() {
    std::vector<Handed> handed;
    {
        // Taken out under the lock and handled without it, so the worker can go on queueing and a
        // callback may call close(), which takes the same lock.
        const std::lock_guard<std::mutex> lock(queueLock_);
        handed.swap(queue_);
    }
    for (Handed& item : handed) {
        // Looked at before each item, as the callback before it may have closed the link.
        if (stopping_) return;
        if (item.kind == kConnected && onConnected) onConnected();
        if (item.kind == kMessage && onMessage) onMessage(std::move(item.text));
        if (item.kind == kClosed && onClosed) onClosed(item.text);
    }
}

LRESULT CALLBACK AdapterLink::windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == kHandOver) {
        // An exception must not pass from a window procedure into the system code that called it.
        try {
            auto* link = reinterpret_cast<AdapterLink*>(GetWindowLongPtrW(window, GWLP_USERDATA));
            if (link != nullptr) link->deliver();
        } catch (...) {
        }
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}
