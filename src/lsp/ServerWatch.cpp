#include "lsp/ServerWatch.h"

#include <algorithm>

bool serverStalled(const ServerClock& clock, unsigned long long now, const StallBounds& bounds) {
    const auto since = [now](unsigned long long at) { return now > at ? now - at : 0; };
    if (clock.initializeOutstanding && since(clock.initializeSentAt) >= bounds.initializeAnswerMs) return true;
    if (!clock.requestOutstanding) return false;
    // Quiet since the request was sent, or since the last read after it.
    return since(std::max(clock.oldestRequestSentAt, clock.lastReadAt)) >= bounds.quietRequestMs;
}
