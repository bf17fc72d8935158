// The test function at the caret: any text and caret -> a function of the text with the right name
// prefix, patterns without blanks, and the same answer when a commented-out test is put in front.
// Input: the first two bytes give the caret (modulo the text's length plus one); the rest is the text.

#include "FuzzInput.h"

#include "gocmd/CommandTarget.h"
#include "gocmd/TestAtCaret.h"

#include <string>
#include <string_view>

namespace {

const char* prefixOf(TestKind kind) {
    switch (kind) {
    case TestKind::kTest: return "Test";
    case TestKind::kBenchmark: return "Benchmark";
    case TestKind::kFuzz: return "Fuzz";
    case TestKind::kExample: return "Example";
    default: return "";
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const std::string text(reinterpret_cast<const char*>(data + 2), size - 2);
    const size_t caret = (static_cast<size_t>(data[0]) << 8 | data[1]) % (text.size() + 1);
    const TestAtCaret found = findTestAtCaret(text, caret);

    const std::vector<std::string> flags = testFunctionFlags(found);
    if (found.kind == TestKind::kNone) {
        FUZZ_CHECK(flags.empty() && found.function.empty() && found.subtests.empty());
    } else {
        FUZZ_CHECK(found.function.rfind(prefixOf(found.kind), 0) == 0);
        FUZZ_CHECK(text.find(found.function) != std::string::npos);
        FUZZ_CHECK(!flags.empty());
        for (const std::string& flag : flags) FUZZ_CHECK(flag.find(' ') == std::string::npos && flag.find('\t') == std::string::npos);
        FUZZ_CHECK(testPattern(found).rfind("^" + found.function + "$", 0) == 0);
        if (found.kind == TestKind::kFuzz || found.kind == TestKind::kExample) FUZZ_CHECK(found.subtests.empty());
    }

    // A commented-out test in front changes nothing but the offsets.
    const std::string comment = "// func TestInComment(t *testing.T) {\n";
    const TestAtCaret shifted = findTestAtCaret(comment + text, caret + comment.size());
    FUZZ_CHECK(shifted.kind == found.kind && shifted.function == found.function && shifted.subtests == found.subtests);

    for (const std::string& subtest : found.subtests) {
        const std::string rewritten = rewriteSubtestName(subtest);
        FUZZ_CHECK(!rewritten.empty() && rewritten.find(' ') == std::string::npos);
    }
    (void)packageClauseName(text);
    return 0;
}
