#pragma once
// When a language server that is still running counts as lost: it stalled (deadlocked, suspended,
// waiting on a request of its own) or stopped reading. Pure C++ on tick counts in milliseconds.

#include <cstddef>

// A request outstanding this long with nothing read from the server meanwhile, or initialize
// unanswered this long (a first load may keep the server busy but talking), is a stalled server.
constexpr unsigned long long kQuietRequestMs = 30000;
constexpr unsigned long long kInitializeAnswerMs = 60000;
// The bytes waiting to be written to the server: past this, it no longer reads.
constexpr size_t kMaxOutboxBytes = size_t{64} << 20;

struct StallBounds {
    unsigned long long quietRequestMs = kQuietRequestMs;
    unsigned long long initializeAnswerMs = kInitializeAnswerMs;
};

// What the client knows at a tick: when the oldest outstanding request (initialize aside) was
// sent, when initialize was sent while it is unanswered, and when the server was last read from
// (0 for never).
struct ServerClock {
    bool requestOutstanding = false;
    unsigned long long oldestRequestSentAt = 0;
    bool initializeOutstanding = false;
    unsigned long long initializeSentAt = 0;
    unsigned long long lastReadAt = 0;
};

bool serverStalled(const ServerClock& clock, unsigned long long now, const StallBounds& bounds);
