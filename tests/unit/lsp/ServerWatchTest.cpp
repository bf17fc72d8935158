// When a running server counts as lost: a request left quiet, an initialize left unanswered.

#include "lsp/ServerWatch.h"

#include <gtest/gtest.h>

namespace {

// The clock is filled by position: whether a request is outstanding and since when, the same two
// for initialize, then the tick of the last read, 0 for none.
struct StallCase {
    const char* label;
    ServerClock clock;
    unsigned long long now;
    bool stalled;
};

// Large enough that kT - 5 and kT - 1 do not wrap below zero in unsigned arithmetic.
constexpr unsigned long long kT = 1000000;  // a tick count well past the start

// A request's quiet time runs from the later of its start and the last read: sent at kT and read
// at kT + 20000, it stalls at kT + 20000 + kQuietRequestMs. Initialize counts from its own start,
// whatever is read.
const StallCase kCases[] = {
    {"nothing outstanding, long quiet", {false, 0, false, 0, 0}, kT * 10, false},
    {"a request just under the bound", {true, kT, false, 0, 0}, kT + kQuietRequestMs - 1, false},
    {"a request at the bound, nothing read", {true, kT, false, 0, 0}, kT + kQuietRequestMs, true},
    {"a read before the request does not count", {true, kT, false, 0, kT - 5}, kT + kQuietRequestMs, true},
    {"a read after the request restarts the quiet time", {true, kT, false, 0, kT + 20000},
     kT + kQuietRequestMs + 1, false},
    {"quiet again since that read", {true, kT, false, 0, kT + 20000}, kT + 20000 + kQuietRequestMs, true},
    {"initialize in a busy first load: reads keep the quiet bound off it", {false, 0, true, kT, kT + 59000},
     kT + kInitializeAnswerMs - 1, false},
    {"initialize unanswered at its bound, though the server talks", {false, 0, true, kT, kT + 59000},
     kT + kInitializeAnswerMs, true},
    {"a clock that went back is no stall", {true, kT, true, kT, 0}, kT - 1, false},
};

TEST(ServerWatchTest, QuietRequestsAndAnUnansweredInitialize) {
    // The rows use the named constants, so default bounds must equal them.
    for (const StallCase& c : kCases) EXPECT_EQ(serverStalled(c.clock, c.now, StallBounds{}), c.stalled) << c.label;
    // A test's shorter bounds are the ones used.
    EXPECT_TRUE(serverStalled({true, kT, false, 0, 0}, kT + 300, StallBounds{300, 300}));
    // The last read is only 50 ms old, so the initialize bound alone makes this a stall.
    EXPECT_TRUE(serverStalled({false, 0, true, kT, kT + 250}, kT + 300, StallBounds{300, 300}));
}

}  // namespace
