// Filtering "go to symbol"'s list at one keystroke: 20,000 workspace symbols' names ranked for a
// query (SymbolFilter::filter: the letters in order, a prefix before word starts before the rest),
// against one plain case-insensitive substring pass over the same names (each name searched for
// the query, the case folded as it is compared). The ratio must stay under 3 for every query:
// ranking costs about one pass, not a sort or a search per letter. The names are prepared (folded,
// their word starts found) once, when the answer comes, as the window does; that is not timed.
// Each figure is the best of several rounds, subject and reference interleaved.
//   bench_symbols [rounds]     (default 9)

#include "BenchClock.h"
#include "symbols/SymbolFilter.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cwctype>
#include <string>
#include <vector>

namespace {

constexpr double kLimit = 3.0;
constexpr size_t kSymbols = 20000;

volatile size_t sink = 0;  // keeps the measured work from being optimised away

// Names as a workspace has them: functions, types, methods "Type.Method", fields, constants, in
// camelCase, PascalCase and snake_case, from a few dozen words.
std::vector<std::wstring> workspaceNames() {
    const wchar_t* words[] = {L"server", L"handler", L"config", L"user", L"store", L"request", L"response", L"cache",
                              L"parse", L"file", L"read", L"write", L"client", L"token", L"session", L"query",
                              L"build", L"index", L"stream", L"buffer", L"event", L"route", L"table", L"value",
                              L"error", L"http", L"json", L"load", L"save", L"open", L"close", L"check"};
    const size_t count = std::size(words);
    const auto capitalised = [](std::wstring word) {
        word[0] = static_cast<wchar_t>(std::towupper(word[0]));
        return word;
    };
    std::vector<std::wstring> names;
    names.reserve(kSymbols);
    unsigned seed = 12345;
    const auto next = [&seed, count] {
        seed = seed * 1103515245u + 12345u;
        return static_cast<size_t>((seed >> 16) % count);
    };
    for (size_t i = 0; i < kSymbols; ++i) {
        const std::wstring a = words[next()], b = words[next()], c = words[next()];
        switch (i % 5) {
        case 0: names.push_back(a + capitalised(b)); break;                           // a func
        case 1: names.push_back(capitalised(a) + capitalised(b)); break;                   // a type
        case 2: names.push_back(capitalised(a) + capitalised(b) + L"." + capitalised(c)); break;  // a method
        case 3: names.push_back(a + L"_" + b + L"_" + c); break;                 // a var
        default: names.push_back(capitalised(a) + capitalised(c) + std::to_wstring(i % 97)); break;
        }
    }
    return names;
}

// The reference: is the query anywhere in the name, ASCII case folded as it is compared.
size_t substringPass(const std::vector<std::wstring>& names, const std::wstring& query) {
    const auto same = [](wchar_t x, wchar_t y) {
        const auto fold = [](wchar_t c) { return c >= L'A' && c <= L'Z' ? static_cast<wchar_t>(c + 32) : c; };
        return fold(x) == fold(y);
    };
    size_t found = 0;
    for (const std::wstring& name : names)
        found += std::search(name.begin(), name.end(), query.begin(), query.end(), same) != name.end() ? 1 : 0;
    return found;
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 9;
    const std::vector<std::wstring> names = workspaceNames();
    const SymbolFilter filter(names);
    // One letter (nearly every name kept), a word's start, letters across words, a rare run.
    const std::wstring queries[] = {L"s", L"han", L"usrSt", L"configread", L"zq"};
    double worst = 0;
    bool ok = true;
    for (const std::wstring& query : queries) {
        double best = 1e9, reference = 1e9;
        size_t kept = 0;
        for (int round = 0; round < rounds; ++round) {
            double start = secondsNow();
            sink = sink + substringPass(names, query);
            reference = std::min(reference, secondsNow() - start);
            start = secondsNow();
            const std::vector<size_t> shown = filter.filter(query);
            best = std::min(best, secondsNow() - start);
            kept = shown.size();
            sink = sink + kept;
        }
        const double ratio = best / reference;
        worst = std::max(worst, ratio);
        ok = ok && ratio < kLimit;
        std::printf("bench_symbols: \"%ls\" over %zu names: %zu kept, %.3f ms; one substring pass %.3f ms: ratio %.2f\n",
                    query.c_str(), names.size(), kept, best * 1000, reference * 1000, ratio);
    }
    std::printf("bench_symbols: filtering %zu workspace symbols at a keystroke against one case-insensitive substring "
                "pass: worst ratio %.2f (target < %.1f)\n",
                names.size(), worst, kLimit);
    return ok ? 0 : 1;
}
