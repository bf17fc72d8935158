#pragma once
// The test, benchmark, fuzz target or example the caret is in, and the t.Run / b.Run subtests around
// it, found by a scan of the Go file's text that knows comments, strings, raw strings and runes;
// and the go test flags that run exactly that. Pure C++ on the UTF-8 bytes the editor holds.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

enum class TestKind { kNone, kTest, kBenchmark, kFuzz, kExample };

struct TestAtCaret {
    TestKind kind = TestKind::kNone;
    std::string function;  // TestX, BenchmarkX, FuzzX or ExampleX
    // The names of the Run calls the caret is in, outermost first, as their literals say; a Run
    // whose name is no literal ends the list (the subtests below it cannot be named).
    std::vector<std::string> subtests;
};

// A top-level function (no receiver, no type parameters) named as go test names them, with go
// test's signature: one *pkg.T, *pkg.B or *pkg.F parameter and no result; an example none of
// either. A caret from the "func" keyword to just after the closing brace is in it.
TestAtCaret findTestAtCaret(std::string_view text, size_t caret);

// A subtest name as go test reports it: white space becomes '_', unprintable characters their
// escapes; an empty name is "#00".
std::string rewriteSubtestName(std::string_view name);

// The pattern that selects the function and its subtests: each level anchored, its regular
// expression metacharacters escaped; a '/' in a subtest name starts a level of its own.
std::string testPattern(const TestAtCaret& test);

// What follows "go test": {"-run", pattern}, for a benchmark {"-bench", pattern, "-run", "^$"};
// nothing outside any such function.
std::vector<std::string> testFunctionFlags(const TestAtCaret& test);

// True for a file name that go test reads tests from: it ends in "_test.go".
bool isGoTestFileName(std::wstring_view path);
