#pragma once
// The filter of "go to symbol"'s list: the typed letters, in order, anywhere in a name, regardless
// of the case of ASCII letters. Best matches first: the name starts with what was typed, then the
// letters fall on word starts (a camelCase hump, after `_`, `.` or any other mark) or run on
// from one, then the rest; names of one rank keep their order. Pure C++.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

enum class MatchRank { kNone, kRest, kWordStarts, kPrefix };

// How a name matches a query; an empty query matches every name as a prefix.
MatchRank rankMatch(std::wstring_view name, std::wstring_view query);

// The names, prepared once (folded, their word starts found), filtered at each keystroke.
class SymbolFilter {
public:
    explicit SymbolFilter(const std::vector<std::wstring>& names);
    // The indices of the names the query matches, best first; an empty query: all, in order.
    std::vector<size_t> filter(std::wstring_view query) const;
    size_t size() const { return starts_.size(); }

private:
    MatchRank rank(size_t index, std::wstring_view foldedQuery) const;
    std::wstring folded_;               // every name folded, one after the other
    std::vector<uint8_t> wordStart_;    // per character of folded_: 1 where a word starts
    std::vector<size_t> starts_;        // where each name starts in folded_ (its end: the next start)
};
