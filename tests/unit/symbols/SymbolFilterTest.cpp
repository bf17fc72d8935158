// The filter of "go to symbol"'s list: which names a query keeps, and in which order.

#include "symbols/SymbolFilter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

const char* rankName(MatchRank rank) {
    switch (rank) {
    case MatchRank::kNone: return "none";
    case MatchRank::kRest: return "rest";
    case MatchRank::kWordStarts: return "word starts";
    case MatchRank::kPrefix: return "prefix";
    }
    return "?";
}

TEST(SymbolFilterTest, HowANameMatches) {
    struct Case {
        const wchar_t* name;
        const wchar_t* query;
        MatchRank rank;
    } const cases[] = {
        {L"ServeHTTP", L"serve", MatchRank::kPrefix},
        {L"ServeHTTP", L"SERVEh", MatchRank::kPrefix},      // case-insensitive both ways
        {L"anything", L"", MatchRank::kPrefix},              // an empty query keeps every name
        {L"GoToDefinition", L"gtd", MatchRank::kWordStarts},  // camelCase humps
        {L"GoToDefinition", L"def", MatchRank::kWordStarts},  // a word's start, run on
        {L"GoToDefinition", L"todef", MatchRank::kWordStarts},
        {L"read_all_lines", L"ral", MatchRank::kWordStarts},  // after `_`
        {L"Server.Serve", L"ss", MatchRank::kWordStarts},     // after `.`
        {L"(*Server).Close", L"close", MatchRank::kWordStarts},
        {L"HTTPServer", L"server", MatchRank::kWordStarts},   // the last capital of a run before lower case
        {L"HTTPServer", L"ts", MatchRank::kRest},             // T is inside the run
        {L"AxAb", L"ab", MatchRank::kWordStarts},             // the second A, not the first, starts the match
        {L"parseLine", L"arse", MatchRank::kRest},            // in order, not at a word start
        {L"GoToDefinition", L"oin", MatchRank::kRest},
        {L"GoToDefinition", L"fed", MatchRank::kNone},        // the letters out of order
        {L"Close", L"closer", MatchRank::kNone},              // more than the name holds
        {L"caf\u00E9Name", L"\u00E9n", MatchRank::kRest},     // non-ASCII letters compared as they are
        {L"caf\u00E9Name", L"\u00C9n", MatchRank::kNone},
    };
    for (const Case& c : cases) {
        const MatchRank got = rankMatch(c.name, c.query);
        EXPECT_EQ(got, c.rank) << "\"" << std::string(c.name, c.name + wcslen(c.name)).c_str() << "\" for query #"
                               << (&c - cases) << ": " << rankName(got) << ", not " << rankName(c.rank);
    }
}

TEST(SymbolFilterTest, BestMatchesFirstTiesInTheirOrderNoMatchDropped) {
    const std::vector<std::wstring> names = {
        L"unrelated",       // 0: no match
        L"parseServer",     // 1: word starts
        L"observer",        // 2: the rest (s, e, r, v in order, not at a word start)
        L"ServerConfig",    // 3: prefix
        L"newServer",       // 4: word starts
        L"serve",           // 5: prefix
        L"s_e_r_v",         // 6: word starts (each letter starts a word)
        L"Sever",           // 7: no match: its r comes after its v
    };
    const SymbolFilter filter(names);
    EXPECT_EQ(filter.filter(L"serv"), (std::vector<size_t>{3, 5, 1, 4, 6, 2}));
    EXPECT_EQ(filter.filter(L"SERV"), filter.filter(L"serv"));
    EXPECT_EQ(filter.filter(L""), (std::vector<size_t>{0, 1, 2, 3, 4, 5, 6, 7})) << "all, in their order";
    EXPECT_TRUE(filter.filter(L"zz").empty());
    // The prepared filter ranks as rankMatch does, name by name.
    for (const wchar_t* query : {L"s", L"se", L"sc", L"pser", L"obs", L"v"}) {
        std::vector<size_t> expected;
        for (MatchRank rank : {MatchRank::kPrefix, MatchRank::kWordStarts, MatchRank::kRest})
            for (size_t i = 0; i < names.size(); ++i)
                if (rankMatch(names[i], query) == rank) expected.push_back(i);
        EXPECT_EQ(filter.filter(query), expected) << std::string(query, query + wcslen(query));
    }
}

TEST(SymbolFilterTest, NoNamesAndLongNames) {
    EXPECT_TRUE(SymbolFilter({}).filter(L"a").empty());
    // Longer than the filter's inline buffer: the word starts still found.
    const std::wstring longName = std::wstring(300, L'x') + L"TailName";
    const SymbolFilter filter({longName, L"tn"});
    EXPECT_EQ(filter.filter(L"tn"), (std::vector<size_t>{1, 0}));
    EXPECT_EQ(rankMatch(longName, L"tn"), MatchRank::kWordStarts);
}

}  // namespace
