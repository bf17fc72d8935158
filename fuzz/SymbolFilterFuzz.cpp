// Go to symbol's filter -> the names a query keeps, in rank order. Input: the query, then the
// names, one a line (as UTF-8, see fuzzinput::units). Checked against plain definitions: kept
// exactly when the letters are in the name in order (ASCII case folded), a prefix when it starts
// with them, word starts when a search of every way to place the letters finds one on word starts
// or running on from the letter before; every rank's names in their order.

#include "FuzzInput.h"

#include "symbols/SymbolFilter.h"

#include <string>
#include <vector>

namespace {

wchar_t fold(wchar_t c) { return c >= L'A' && c <= L'Z' ? static_cast<wchar_t>(c + 32) : c; }
bool word(wchar_t c) { return (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') || (c >= L'0' && c <= L'9') || c > 0x7F; }
bool upper(wchar_t c) { return c >= L'A' && c <= L'Z'; }
bool lower(wchar_t c) { return c >= L'a' && c <= L'z'; }
bool startsWord(const std::wstring& name, size_t i) {
    if (!word(name[i])) return false;
    if (i == 0 || !word(name[i - 1])) return true;
    return upper(name[i]) && (!upper(name[i - 1]) || (i + 1 < name.size() && lower(name[i + 1])));
}

// Every placing of query[q..] from name[from..], the letter before at from - 1 (or none).
bool placed(const std::wstring& name, const std::wstring& query, size_t q, size_t from, bool runsOn, int& budget) {
    if (q == query.size()) return true;
    if (--budget < 0) return false;
    for (size_t i = from; i < name.size(); ++i) {
        if (fold(name[i]) != fold(query[q])) continue;
        if (!((runsOn && i == from) || startsWord(name, i))) continue;
        if (placed(name, query, q + 1, i + 1, true, budget)) return true;
    }
    return false;
}

MatchRank expectedRank(const std::wstring& name, const std::wstring& query, bool& decided) {
    decided = true;
    if (query.empty()) return MatchRank::kPrefix;
    size_t q = 0;
    for (size_t i = 0; i < name.size() && q < query.size(); ++i) q += fold(name[i]) == fold(query[q]) ? 1 : 0;
    if (q < query.size()) return MatchRank::kNone;
    bool prefix = query.size() <= name.size();
    for (size_t i = 0; prefix && i < query.size(); ++i) prefix = fold(name[i]) == fold(query[i]);
    if (prefix) return MatchRank::kPrefix;
    int budget = 20000;  // the search is exponential at worst: past this, the case is left undecided
    const bool words = placed(name, query, 0, 0, false, budget);
    decided = budget >= 0 || words;
    return words ? MatchRank::kWordStarts : MatchRank::kRest;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::wstring input = fuzzinput::units(data, size);
    std::vector<std::wstring> lines;
    size_t start = 0;
    for (size_t end = input.find(L'\n'); ; end = input.find(L'\n', start)) {
        lines.push_back(input.substr(start, end == std::wstring::npos ? std::wstring::npos : end - start));
        if (end == std::wstring::npos) break;
        start = end + 1;
    }
    const std::wstring query = lines[0];
    const std::vector<std::wstring> names(lines.begin() + 1, lines.end());
    std::vector<MatchRank> wanted;
    bool allDecided = true;
    for (const std::wstring& name : names) {
        bool decided = true;
        wanted.push_back(expectedRank(name, query, decided));
        if (decided) FUZZ_CHECK(rankMatch(name, query) == wanted.back());
        allDecided = allDecided && decided;
    }
    std::vector<size_t> expected;
    for (MatchRank rank : {MatchRank::kPrefix, MatchRank::kWordStarts, MatchRank::kRest})
        for (size_t i = 0; i < names.size(); ++i)
            if (wanted[i] == rank) expected.push_back(i);
    if (allDecided) FUZZ_CHECK(SymbolFilter(names).filter(query) == expected);
    return 0;
}
