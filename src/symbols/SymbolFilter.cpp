#include "symbols/SymbolFilter.h"

#include <array>

namespace {

wchar_t fold(wchar_t c) { return c >= L'A' && c <= L'Z' ? static_cast<wchar_t>(c - L'A' + L'a') : c; }
bool isUpper(wchar_t c) { return c >= L'A' && c <= L'Z'; }
bool isLower(wchar_t c) { return c >= L'a' && c <= L'z'; }
bool isDigit(wchar_t c) { return c >= L'0' && c <= L'9'; }
// Letters and digits beyond ASCII count as letters: Go names may hold them.
bool isWordCharacter(wchar_t c) { return isUpper(c) || isLower(c) || isDigit(c) || c > 0x7F; }

// Word starts: the first character, one after a mark, an upper-case letter after a lower-case one
// or a digit, and the last upper-case letter of a run followed by a lower-case one ("HTTPServer").
void markWordStarts(std::wstring_view name, std::vector<uint8_t>& out) {
    for (size_t i = 0; i < name.size(); ++i) {
        const wchar_t c = name[i];
        bool start = false;
        if (isWordCharacter(c)) {
            if (i == 0 || !isWordCharacter(name[i - 1])) {
                start = true;
            } else if (isUpper(c)) {
                const wchar_t before = name[i - 1];
                start = !isUpper(before) || (i + 1 < name.size() && isLower(name[i + 1]));
            }
        }
        out.push_back(start ? 1 : 0);
    }
}

bool isSubsequence(std::wstring_view name, std::wstring_view query) {
    size_t q = 0;
    for (size_t i = 0; i < name.size() && q < query.size(); ++i) q += name[i] == query[q] ? 1 : 0;
    return q == query.size();
}

// Whether every letter of the query falls on a word start or right after the letter before it.
// reach[i]: the query so far can end just before name[i]; one pass per letter of the query.
bool matchesAtWordStarts(std::wstring_view name, const uint8_t* wordStart, std::wstring_view query) {
    if (query.size() == 1) {  // one letter: some word starts with it
        for (size_t i = 0; i < name.size(); ++i)
            if (wordStart[i] != 0 && name[i] == query[0]) return true;
        return false;
    }
    constexpr size_t kInline = 128;
    std::array<uint8_t, kInline + 1> inlineReach{}, inlineNext{};
    std::vector<uint8_t> heapReach, heapNext;
    uint8_t* reach = inlineReach.data();
    uint8_t* next = inlineNext.data();
    if (name.size() > kInline) {
        heapReach.assign(name.size() + 1, 0);
        heapNext.assign(name.size() + 1, 0);
        reach = heapReach.data();
        next = heapNext.data();
    }
    // Before the first letter nothing has been matched: only word starts may take it.
    bool any = false;
    for (size_t i = 0; i < name.size(); ++i) {
        next[i + 1] = wordStart[i] != 0 && name[i] == query[0];
        any = any || next[i + 1] != 0;
    }
    next[0] = 0;
    for (size_t q = 1; q < query.size() && any; ++q) {
        std::swap(reach, next);
        any = false;
        bool earlier = false;  // some earlier position ended the query so far
        next[0] = 0;
        for (size_t i = 0; i < name.size(); ++i) {
            earlier = earlier || reach[i] != 0;
            const bool here = name[i] == query[q] && ((reach[i] != 0) || (wordStart[i] != 0 && earlier));
            next[i + 1] = here ? 1 : 0;
            any = any || here;
        }
    }
    return any;
}

MatchRank rankFolded(std::wstring_view name, const uint8_t* wordStart, std::wstring_view query) {
    if (query.empty()) return MatchRank::kPrefix;
    if (!isSubsequence(name, query)) return MatchRank::kNone;
    if (name.substr(0, query.size()) == query) return MatchRank::kPrefix;
    return matchesAtWordStarts(name, wordStart, query) ? MatchRank::kWordStarts : MatchRank::kRest;
}

std::wstring folded(std::wstring_view text) {
    std::wstring out(text);
    for (wchar_t& c : out) c = fold(c);
    return out;
}

}  // namespace

MatchRank rankMatch(std::wstring_view name, std::wstring_view query) {
    std::vector<uint8_t> starts;
    markWordStarts(name, starts);
    return rankFolded(folded(name), starts.data(), folded(query));
}

SymbolFilter::SymbolFilter(const std::vector<std::wstring>& names) {
    size_t total = 0;
    for (const std::wstring& name : names) total += name.size();
    folded_.reserve(total);
    wordStart_.reserve(total);
    starts_.reserve(names.size());
    for (const std::wstring& name : names) {
        starts_.push_back(folded_.size());
        markWordStarts(name, wordStart_);  // from the case as written
        for (wchar_t c : name) folded_.push_back(fold(c));
    }
}

MatchRank SymbolFilter::rank(size_t index, std::wstring_view foldedQuery) const {
    const size_t start = starts_[index];
    const size_t end = index + 1 < starts_.size() ? starts_[index + 1] : folded_.size();
    const std::wstring_view name(folded_.data() + start, end - start);
    return rankFolded(name, wordStart_.data() + start, foldedQuery);
}

std::vector<size_t> SymbolFilter::filter(std::wstring_view query) const {
    const std::wstring foldedQuery = folded(query);
    // One pass, each match into its rank's run: the order within a rank is the names' own.
    std::vector<size_t> prefix, words, rest;
    prefix.reserve(starts_.size());  // the whole list, at most: the others join it at the end
    for (size_t i = 0; i < starts_.size(); ++i) {
        switch (rank(i, foldedQuery)) {
        case MatchRank::kPrefix: prefix.push_back(i); break;
        case MatchRank::kWordStarts: words.push_back(i); break;
        case MatchRank::kRest: rest.push_back(i); break;
        case MatchRank::kNone: break;
        }
    }
    prefix.insert(prefix.end(), words.begin(), words.end());
    prefix.insert(prefix.end(), rest.begin(), rest.end());
    return prefix;
}
