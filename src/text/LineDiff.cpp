#include "text/LineDiff.h"

#include <algorithm>
#include <string_view>

namespace {

// The start of each line and the text's end.
std::vector<size_t> lineStarts(const std::string& text) {
    std::vector<size_t> starts{0};
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n' && i + 1 < text.size()) starts.push_back(i + 1);
    }
    if (text.empty()) starts.clear();
    starts.push_back(text.size());
    return starts;
}

struct Lines {
    const std::string& text;
    std::vector<size_t> starts;
    size_t count() const { return starts.size() - 1; }
    std::string_view line(size_t i) const { return std::string_view(text).substr(starts[i], starts[i + 1] - starts[i]); }
};

// The shortest edit script between a[aFirst, aLast) and b[bFirst, bLast) (a greedy search over
// diagonals, each step's frontier kept to walk back); the matched line pairs, in order. False when
// it needs more than maxEdits edits.
bool matchLines(const Lines& a, size_t aFirst, size_t aLast, const Lines& b, size_t bFirst, size_t bLast,
                size_t maxEdits, std::vector<std::pair<size_t, size_t>>& matched) {
    const long n = static_cast<long>(aLast - aFirst), m = static_cast<long>(bLast - bFirst);
    const long most = std::min<long>(n + m, static_cast<long>(maxEdits));
    const long offset = most + 1;
    std::vector<long> frontier(static_cast<size_t>(2 * offset + 1), 0);
    std::vector<std::vector<long>> trace;
    const auto same = [&](long x, long y) {
        return a.line(aFirst + static_cast<size_t>(x)) == b.line(bFirst + static_cast<size_t>(y));
    };
    for (long d = 0; d <= most; ++d) {
        // Only the diagonals this step reads from are kept for the walk back.
        trace.emplace_back(frontier.begin() + (offset - d), frontier.begin() + (offset + d + 1));
        for (long k = -d; k <= d; k += 2) {
            long x = (k == -d || (k != d && frontier[k - 1 + offset] < frontier[k + 1 + offset])) ? frontier[k + 1 + offset]
                                                                                              : frontier[k - 1 + offset] + 1;
            long y = x - k;
            while (x < n && y < m && same(x, y)) ++x, ++y;
            frontier[k + offset] = x;
            if (x >= n && y >= m) {
                // Walk back through the frontiers, collecting the diagonal moves.
                std::vector<std::pair<size_t, size_t>> pairs;
                long cx = n, cy = m;
                for (long step = d; step > 0; --step) {
                    const std::vector<long>& before = trace[static_cast<size_t>(step)];  // diagonal k at k + step
                    const long ck = cx - cy;
                    const bool down = ck == -step || (ck != step && before[ck - 1 + step] < before[ck + 1 + step]);
                    const long pk = down ? ck + 1 : ck - 1;
                    const long px = before[pk + step], py = px - pk;
                    const long sx = down ? px : px + 1, sy = sx - ck;
                    while (cx > sx && cy > sy) pairs.emplace_back(static_cast<size_t>(--cx), static_cast<size_t>(--cy));
                    cx = px;
                    cy = py;
                }
                while (cx > 0 && cy > 0) pairs.emplace_back(static_cast<size_t>(--cx), static_cast<size_t>(--cy));
                for (auto it = pairs.rbegin(); it != pairs.rend(); ++it) matched.emplace_back(aFirst + it->first, bFirst + it->second);
                return true;
            }
        }
    }
    return false;
}

}  // namespace

std::vector<ChangedRun> changedRuns(const std::string& oldText, const std::string& newText, size_t maxEdits) {
    std::vector<ChangedRun> runs;
    if (oldText == newText) return runs;
    const Lines a{oldText, lineStarts(oldText)}, b{newText, lineStarts(newText)};
    // Lines the same at the start and at the end need no search.
    size_t head = 0;
    while (head < a.count() && head < b.count() && a.line(head) == b.line(head)) ++head;
    size_t tail = 0;
    while (tail < a.count() - head && tail < b.count() - head &&
           a.line(a.count() - 1 - tail) == b.line(b.count() - 1 - tail)) ++tail;
    std::vector<std::pair<size_t, size_t>> matched;
    for (size_t i = 0; i < head; ++i) matched.emplace_back(i, i);
    const bool found = matchLines(a, head, a.count() - tail, b, head, b.count() - tail, maxEdits, matched);
    if (!found) matched.resize(head);
    for (size_t i = tail; i > 0; --i) matched.emplace_back(a.count() - i, b.count() - i);
    // Between two matched pairs (and before the first, after the last) lies a run when anything does.
    size_t x = 0, y = 0;
    matched.emplace_back(a.count(), b.count());
    for (const auto& [ax, by] : matched) {
        if (ax > x || by > y) runs.push_back(ChangedRun{a.starts[x], a.starts[ax], b.starts[y], b.starts[by]});
        x = ax + 1;
        y = by + 1;
    }
    return runs;
}
