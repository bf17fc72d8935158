// gocode's answer and command line: the parser's line and field rules, and the exact command text.

#include "completion/GocodeClient.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// Found by argument-dependent lookup, so they stand beside Candidate in the global namespace.
static bool operator==(const Candidate& a, const Candidate& b) {
    // Vector comparison in the tests below rests on this, so a field left out here would go
    // unchecked in every parser case.
    return a.kind == b.kind && a.name == b.name && a.type == b.type;
}

// Fields go through PrintToString, which escapes control characters: a carriage return left in a
// type shows up in the failure text.
static std::ostream& operator<<(std::ostream& out, const Candidate& c) {
    return out << '(' << testing::PrintToString(c.kind) << ", " << testing::PrintToString(c.name) << ", "
               << testing::PrintToString(c.type) << ')';
}

namespace {

// One answer of gocode and the exact list it must give, in order; an empty list means that no line
// of the answer is accepted.
struct ParseCase {
    const char* label;
    std::wstring answer;
    std::vector<Candidate> expected;
};

// A line needs three or four fields to count. Fields are cut at the leftmost ",," each time: in
// "a,,,b,,c" the first cut is after "a", which leaves ",b,,c", and the next cut gives ",b" and
// "c". An error text has too few fields and so drops out by the same rule.
const ParseCase kParseCases[] = {
    {"two lines in order",
     L"func,,Println,,func(a ...interface{}) (n int, err error)\nvar,,x,,int\n",
     {{L"func", L"Println", L"func(a ...interface{}) (n int, err error)"}, {L"var", L"x", L"int"}}},
    {"two fields give nothing", L"a,,b", {}},
    {"four fields: the package path is dropped", L"a,,b,,c,,d", {{L"a", L"b", L"c"}}},
    {"five fields give nothing", L"a,,b,,c,,d,,e", {}},
    {"six fields give nothing", L"a,,b,,c,,d,,e,,f", {}},
    {"separators split left to right without overlap", L"a,,,b,,c", {{L"a", L",b", L"c"}}},
    {"an empty kind is kept", L",,x,,int", {{L"", L"x", L"int"}}},
    {"a leading line feed", L"\nvar,,x,,int", {{L"var", L"x", L"int"}}},
    {"a carriage return stays in the type", L"const,,Pi,,untyped float\r\n", {{L"const", L"Pi", L"untyped float\r"}}},
    {"a carriage return in a fourth field goes with it", L"const,,pi,,untyped float,,\r\n",
     {{L"const", L"pi", L"untyped float"}}},
    {"gocode's PANIC report, three and four fields", L"PANIC,,PANIC,,PANIC\nPANIC,,PANIC,,PANIC,,\n", {}},
    {"only the kind marks a PANIC line", L"func,,PANIC,,func()\n", {{L"func", L"PANIC", L"func()"}}},
    {"an empty answer", L"", {}},
    {"an error text", L"gocode: cannot connect to server\n", {}},
    {"duplicates are kept", L"var,,x,,int\nvar,,x,,int", {{L"var", L"x", L"int"}, {L"var", L"x", L"int"}}},
    {"what the current tool prints",
     L"func,,Println,,func(a ...any) (n int, err error),,fmt\n"
     L"type,,Formatter,,interface,,fmt\n"
     L"const,,pi,,untyped float,,\n"
     L"var,,p,,point,,\n"
     L"package,,fmt,,,,\n",
     {{L"func", L"Println", L"func(a ...any) (n int, err error)"},
      {L"type", L"Formatter", L"interface"},
      {L"const", L"pi", L"untyped float"},
      {L"var", L"p", L"point"},
      {L"package", L"fmt", L""}}},
    {"non-ASCII names", L"func,,Résumé,,func() string\n", {{L"func", L"Résumé", L"func() string"}}},
};

TEST(ParseCandidates, LineAndFieldRules) {
    for (const ParseCase& c : kParseCases) {
        // Needs to be new for each row, as parseCandidates adds to the list it is given.
        std::vector<Candidate> got;
        gocodeQuery::parseCandidates(c.answer, got);
        EXPECT_EQ(got, c.expected) << c.label;
    }
}

// The caller's list keeps what it held, in front of the new entries; a caller that wants only the
// new answer has to pass an empty list.
TEST(ParseCandidates, AppendsWithoutClearing) {
    std::vector<Candidate> list{{L"var", L"kept", L"int"}};
    gocodeQuery::parseCandidates(L"func,,f,,func()\n", list);
    const std::vector<Candidate> expected{{L"var", L"kept", L"int"}, {L"func", L"f", L"func()"}};
    EXPECT_EQ(list, expected);
}

// The file is quoted in each row, the program only where its path holds a space. The offset is
// written in plain decimal, from 0 up to the largest 32-bit int.
TEST(GocodeCommandLine, PiecesInOrder) {
    struct {
        std::wstring gocode, file;
        int offset;
        std::wstring expected;
    } const cases[] = {
        {L"C:\\Go\\bin\\gocode.exe", L"D:\\work\\src\\hello\\main.go", 120,
         L"C:\\Go\\bin\\gocode.exe -f=\"csv\" -in=\"D:\\work\\src\\hello\\main.go\" autocomplete 120"},
        {L"C:\\Program Files\\gocode.exe", L"D:\\my work\\a.go", 0,
         L"\"C:\\Program Files\\gocode.exe\" -f=\"csv\" -in=\"D:\\my work\\a.go\" autocomplete 0"},
        {L"C:\\Go\\bin\\gocode.exe", L"D:\\a.go", 2147483647,
         L"C:\\Go\\bin\\gocode.exe -f=\"csv\" -in=\"D:\\a.go\" autocomplete 2147483647"},
    };
    // The rows have no label; the expected command line in the failure text tells them apart.
    for (const auto& c : cases) EXPECT_EQ(gocodeCommandLine(c.gocode, c.file, c.offset), c.expected);
}

}  // namespace
