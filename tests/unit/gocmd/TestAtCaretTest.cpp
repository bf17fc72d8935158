// The test function at the caret, natively: which function and subtests a caret is in, read past
// comments, strings, raw strings and runes, and the go test flags that run exactly that.

#include "gocmd/TestAtCaret.h"

#include <gtest/gtest.h>

#include <cctype>

#include <string>
#include <vector>

namespace {

// "@" marks the caret in a case's text (it is taken out before the scan).
struct FinderCase {
    // Also becomes the case's test name further down, so two labels must differ in more than
    // blanks or punctuation.
    const char* label;
    // Go source with one marker. Only the first "@" is taken out: a second would stay in the
    // scanned text, and a text without one fails before the scan.
    const char* text;
    // Compared element by element, so order counts: a benchmark gives -bench and its pattern
    // first, then -run with ^$, which matches no test's name and so keeps the ordinary tests from
    // running beside it.
    std::vector<std::string> flags;  // empty: the package's go test
};

const FinderCase kFinderCases[] = {
    {"in a test's body", "package p\n\nfunc TestAdd(t *testing.T) {\n\tif add(1, 2) != 3 {@ t.Fail() }\n}\n",
     {"-run", "^TestAdd$"}},
    {"on the func keyword", "package p\n\n@func TestAdd(t *testing.T) {\n}\n", {"-run", "^TestAdd$"}},
    {"just after the closing brace", "package p\n\nfunc TestAdd(t *testing.T) {\n}@\n", {"-run", "^TestAdd$"}},
    {"in the doc comment above", "package p\n\n// TestAdd @adds.\nfunc TestAdd(t *testing.T) {\n}\n", {}},
    {"between two tests", "package p\nfunc TestA(t *testing.T) {}\n@\nfunc TestB(t *testing.T) {}\n", {}},
    {"the second of two tests", "package p\nfunc TestA(t *testing.T) {}\nfunc TestB(t *testing.T) { @ }\n",
     {"-run", "^TestB$"}},
    {"a closure nested in the test",
     "package p\nfunc TestA(t *testing.T) {\n\tcheck := func(n int) {\n\t\tgo func() { @ }()\n\t}\n\tcheck(1)\n}\n",
     {"-run", "^TestA$"}},
    {"a subtest", "package p\nfunc TestAdd(t *testing.T) {\n\tt.Run(\"adds two\", func(t *testing.T) { @ })\n}\n",
     {"-run", "^TestAdd$/^adds_two$"}},
    {"on the subtest's name", "package p\nfunc TestAdd(t *testing.T) {\n\tt.Run(\"zero\"@, func(t *testing.T) {})\n}\n",
     {"-run", "^TestAdd$/^zero$"}},
    {"in the test beside its subtest",
     "package p\nfunc TestAdd(t *testing.T) {\n\tt.Run(\"zero\", func(t *testing.T) {})\n\t@\n}\n",
     {"-run", "^TestAdd$"}},
    {"a subtest in a subtest",
     "package p\nfunc TestA(t *testing.T) {\n\tt.Run(\"outer\", func(t *testing.T) {\n\t\tt.Run(\"skip\", func(t *testing.T) {})\n"
     "\t\tt.Run(\"inner\", func(t *testing.T) {\n\t\t\t@\n\t\t})\n\t})\n}\n",
     {"-run", "^TestA$/^outer$/^inner$"}},
    {"a t.Run over a table in a loop",
     "package p\nfunc TestTable(t *testing.T) {\n\tfor _, tc := range cases {\n\t\tt.Run(tc.name, func(t *testing.T) { @ })\n\t}\n}\n",
     {"-run", "^TestTable$"}},
    {"a named t.Run inside a loop",
     "package p\nfunc TestLoop(t *testing.T) {\n\tfor i := 0; i < 3; i++ {\n\t\tt.Run(\"each\", func(t *testing.T) { @ })\n\t}\n}\n",
     {"-run", "^TestLoop$/^each$"}},
    {"a named subtest below an unnamed one",
     "package p\nfunc TestA(t *testing.T) {\n\tt.Run(name, func(t *testing.T) {\n\t\tt.Run(\"deep\", func(t *testing.T) { @ })\n\t})\n}\n",
     {"-run", "^TestA$"}},
    {"a subtest named by a raw string",
     "package p\nfunc TestA(t *testing.T) {\n\tt.Run(`raw name`, func(t *testing.T) { @ })\n}\n",
     {"-run", "^TestA$/^raw_name$"}},
    {"metacharacters and a slash in the name",
     "package p\nfunc TestA(t *testing.T) {\n\tt.Run(\"a+b (1)/[x]\", func(t *testing.T) { @ })\n}\n",
     {"-run", "^TestA$/^a\\+b_\\(1\\)$/^\\[x\\]$"}},
    {"escapes in the name", "package p\nfunc TestA(t *testing.T) {\n\tt.Run(\"tab\\there\\x01\\u00e9\", func(t *testing.T) { @ })\n}\n",
     {"-run", "^TestA$/^tab_here\\\\x01\xC3\xA9$"}},
    {"a func in a comment is no function",
     "package p\n// func TestFake(t *testing.T) {\n/* func TestOther(t *testing.T) { */\nfunc helper() {\n\t@\n}\n", {}},
    {"a func in a string is no function",
     "package p\nvar s = \"func TestFake(t *testing.T) {\"\nvar r = `\nfunc TestRaw(t *testing.T) {\n`\nfunc helper() { @ }\n", {}},
    {"braces in strings, raw strings, runes and comments inside the test",
     "package p\nfunc TestA(t *testing.T) {\n\ts := \"}\" + `}\n}` + string('}') // }\n\t/* } */\n\t_ = s\n\t@\n}\n"
     "func TestB(t *testing.T) {}\n",
     {"-run", "^TestA$"}},
    {"a string's escaped quote", "package p\nfunc TestA(t *testing.T) {\n\t_ = \"\\\"}\"\n\t@\n}\n", {"-run", "^TestA$"}},
    {"a generic test helper", "package p\nfunc check[T comparable](t *testing.T, got, want T) {\n\t@\n}\n", {}},
    {"a test with type parameters is none", "package p\nfunc TestG[T any](t *testing.T) { @ }\n", {}},
    {"TestMain", "package p\nfunc TestMain(m *testing.M) { @ }\n", {}},
    {"a lower-case letter after Test", "package p\nfunc Testable(t *testing.T) { @ }\n", {}},
    {"a method", "package p\nfunc (s *S) TestA(t *testing.T) { @ }\n", {}},
    {"a result", "package p\nfunc TestA(t *testing.T) error { @ }\n", {}},
    {"a test after a result with braces and a declaration without a body",
     "package p\nfunc helper() struct{ a int } { return struct{ a int }{} }\nfunc asm(x int)\nfunc TestA(t *testing.T) { @ }\n",
     {"-run", "^TestA$"}},
    {"an example", "package p\nfunc ExampleAdd() {\n\t@fmt.Println(3)\n\t// Output: 3\n}\n", {"-run", "^ExampleAdd$"}},
    {"an example with a suffix", "package p\nfunc Example_second() { @ }\n", {"-run", "^Example_second$"}},
    {"an example takes nothing", "package p\nfunc ExampleAdd(t *testing.T) { @ }\n", {}},
    {"a benchmark", "package p\nfunc BenchmarkAdd(b *testing.B) {\n\tfor i := 0; i < b.N; i++ { @ }\n}\n",
     {"-bench", "^BenchmarkAdd$", "-run", "^$"}},
    {"a sub-benchmark", "package p\nfunc BenchmarkAdd(b *testing.B) {\n\tb.Run(\"size 10\", func(b *testing.B) { @ })\n}\n",
     {"-bench", "^BenchmarkAdd$/^size_10$", "-run", "^$"}},
    {"a fuzz target runs its seeds", "package p\nfunc FuzzParse(f *testing.F) {\n\tf.Add(\"x\")\n\tf.Fuzz(func(t *testing.T, s string) {\n"
     "\t\tt.Run(\"no\", func(t *testing.T) { @ })\n\t})\n}\n",
     {"-run", "^FuzzParse$"}},
    {"a benchmark's signature on a test's name", "package p\nfunc TestA(b *testing.B) { @ }\n", {}},
    {"an unnamed parameter and another package name", "package p\nfunc TestA(*tst.T) { @ }\n", {"-run", "^TestA$"}},
    {"an unclosed test runs to the end", "package p\nfunc TestA(t *testing.T) {\n\tif x {\n\t@", {"-run", "^TestA$"}},
    {"an unclosed string", "package p\nfunc TestA(t *testing.T) {\n\ts := \"}\n\t@\n}\n", {"-run", "^TestA$"}},
    {"no text", "@", {}},
};

// Holds no state: a case brings its text and its expected flags as the parameter.
class FinderTest : public ::testing::TestWithParam<FinderCase> {};

// Runs both steps as a pair: findTestAtCaret yields the kind, function and subtests, and
// testFunctionFlags turns them into arguments. A caret in no runnable function must give an empty
// list, not a pattern that matches nothing.
TEST_P(FinderTest, FlagsOfTheFunctionAtTheCaret) {
    std::string text = GetParam().text;
    // The offset stays right after the marker is erased, as nothing in front of it moves. It then
    // points at what followed the marker: in "@func" the f, in "}@" the place after the brace, and
    // for "@" alone offset 0 of an empty string.
    const size_t caret = text.find('@');
    // Must end the test here, because erase at npos would throw std::out_of_range.
    ASSERT_NE(caret, std::string::npos);
    text.erase(caret, 1);
    EXPECT_EQ(testFunctionFlags(findTestAtCaret(text, caret)), GetParam().flags);
}

// Google Test wants names made of letters, digits and underscores, each one unique. Every other
// character of a label therefore becomes an underscore: "on the subtest's name" turns into
// on_the_subtest_s_name.
INSTANTIATE_TEST_SUITE_P(Cases, FinderTest, ::testing::ValuesIn(kFinderCases),
                         [](const ::testing::TestParamInfo<FinderCase>& info) {
                             std::string name;
                             for (const char* c = info.param.label; *c != '\0'; ++c) {
                                 // The cast matters where char is signed: isalnum is undefined for
                                 // a negative value other than EOF.
                                 name += (std::isalnum(static_cast<unsigned char>(*c)) != 0) ? *c : '_';
                             }
                             return name;
                         });

// Checks the fields the flags are built from. The parameterised cases are registered as
// Cases/FinderTest, so this plain test does not collide with them.
TEST(FinderTest, KindAndNamesAsFound) {
    const std::string text = "package p\nfunc BenchmarkX(b *testing.B) { b.Run(\"a/b\", func(b *testing.B) {}) }\n";
    // The first "{})" is the empty body of the closure, so the caret stands on that body's opening
    // brace, inside both b.Run and BenchmarkX.
    const TestAtCaret found = findTestAtCaret(text, text.find("{})"));
    EXPECT_EQ(found.kind, TestKind::kBenchmark);
    EXPECT_EQ(found.function, "BenchmarkX");
    // One entry, slash included: the split into two levels happens later, in testFunctionFlags.
    EXPECT_EQ(found.subtests, std::vector<std::string>{"a/b"});
    // The text ends in a newline, so its size lies two past the index of the last brace. One less
    // would be just after the brace, which still counts as inside the function.
    EXPECT_EQ(findTestAtCaret(text, text.size()).kind, TestKind::kNone) << "past the last declaration";
    EXPECT_EQ(findTestAtCaret(text, text.size() + 10).kind, TestKind::kNone) << "a caret past the text";
}

// The result is still a plain name, not a pattern: byte 01 becomes \x01 with a single backslash,
// which is doubled only in the flags, as in the case "escapes in the name".
TEST(SubtestName, RewrittenAsGoTestReportsIt) {
    const struct {
        // U+00A0 and U+3000 become underscores like an ASCII blank, accented letters stay, and a
        // byte that is not valid UTF-8 becomes U+FFFD (EF BF BD). The no-break literal is in two
        // pieces because a hex escape takes every hex digit after it, and would swallow the b of
        // "break".
        std::string name, rewritten;
    } cases[] = {
        {"a b", "a_b"},
        {"", "#00"},
        {"tab\tand\nline", "tab_and_line"},
        {"\x01\a\x7f", "\\x01\\a\\x7f"},
        {"no\xC2\xA0" "break", "no_break"},
        {"ideographic\xE3\x80\x80space", "ideographic_space"},
        {"\xC3\xA9t\xC3\xA9", "\xC3\xA9t\xC3\xA9"},
        {"bad\xFF", "bad\xEF\xBF\xBD"},
    };
    for (const auto& c : cases) EXPECT_EQ(rewriteSubtestName(c.name), c.rewritten) << c.name;
}

TEST(TestFileName, OnlyFilesEndingInUnderscoreTestGo) {
    EXPECT_TRUE(isGoTestFileName(L"C:\\code\\shop\\price_test.go"));
    EXPECT_FALSE(isGoTestFileName(L"C:\\code\\shop\\price.go"));
    // The suffix alone is refused: something must stand between the last backslash and _test.go.
    EXPECT_FALSE(isGoTestFileName(L"C:\\code\\shop\\_test.go"));
    // Case counts here, even though Windows file names normally ignore it.
    EXPECT_FALSE(isGoTestFileName(L"C:\\code\\shop\\price_test.GO"));
    EXPECT_FALSE(isGoTestFileName(L"test.go"));
}

}  // namespace
