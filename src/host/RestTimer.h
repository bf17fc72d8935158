#pragma once
// A call once the editor has been left alone for a while after the last touch: one system timer
// for a run of touches, so that a touch while it runs costs a tick read. On the editor's thread;
// the call comes from its message loop.

#include <windows.h>

#include <functional>

class RestTimer {
public:
    RestTimer(unsigned restMs, std::function<void()> rested) : restMs_(restMs), rested_(std::move(rested)) {}
    ~RestTimer() { stop(); }
    RestTimer(const RestTimer&) = delete;
    RestTimer& operator=(const RestTimer&) = delete;

    // The rest starts again now.
    void touch();
    void stop();
    bool running() const { return timer_ != 0; }

private:
    void start(unsigned ms);
    static void CALLBACK onTimer(HWND, UINT, UINT_PTR timer, DWORD);
    void fired();

    unsigned restMs_;
    std::function<void()> rested_;
    UINT_PTR timer_ = 0;
    unsigned long long lastTouch_ = 0;  // GetTickCount64
};
