#include "host/RestTimer.h"

#include <map>

namespace {

// The timers running, by id: a timer procedure takes no pointer of ours.
std::map<UINT_PTR, RestTimer*>& runningTimers() {
    static std::map<UINT_PTR, RestTimer*> timers;
    return timers;
}

}  // namespace

void RestTimer::touch() {
    lastTouch_ = GetTickCount64();
    if (timer_ == 0) start(restMs_);  // else it fires, finds the rest not over and waits for the rest of it
}

void RestTimer::start(unsigned ms) {
    timer_ = SetTimer(nullptr, 0, ms, &RestTimer::onTimer);
    if (timer_ != 0) runningTimers()[timer_] = this;
}

void RestTimer::stop() {
    if (timer_ == 0) return;
    KillTimer(nullptr, timer_);
    runningTimers().erase(timer_);
    timer_ = 0;
}

void CALLBACK RestTimer::onTimer(HWND, UINT, UINT_PTR timer, DWORD) {
    try {
        const auto found = runningTimers().find(timer);
        if (found == runningTimers().end()) {
            KillTimer(nullptr, timer);
            return;
        }
        found->second->fired();
    } catch (...) {
    }
}

void RestTimer::fired() {
    stop();
    const unsigned long long rested = GetTickCount64() - lastTouch_;
    if (rested < restMs_) {
        start(static_cast<unsigned>(restMs_ - rested));
        return;
    }
    if (rested_) rested_();
}
