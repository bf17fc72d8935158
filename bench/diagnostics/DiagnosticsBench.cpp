// Placing the marks of one publish: 500 diagnostics in a 100,000-line document turned into byte
// ranges (marksInText), against one pass over the same text that builds its line table. The
// ratio must stay under 3: placing costs about one pass, not one pass per diagnostic.
// Each figure is the best of several rounds, subject and reference interleaved.
//   bench_diagnostics [rounds]     (default 7)

#include "BenchClock.h"
#include "diagnostics/Diagnostics.h"
#include "lsp/Positions.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr double kLimit = 3.0;
constexpr size_t kLines = 100000;
constexpr size_t kDiagnostics = 500;

volatile size_t sink = 0;  // keeps the measured work from being optimised away

std::string documentText() {
    std::string text = "package main";
    for (size_t i = 1; i < kLines; ++i) {
        text += i % 3 == 0 ? "\r\n" : "\n";
        text += i % 7 == 0 ? "\ts := \"h\xC3\xA9llo \xF0\x9F\x98\x80\" + undefinedName" : "\tfmt.Println(value, other)";
    }
    return text;
}

// Spread over the whole document, the last one near its end.
std::vector<ServerDiagnostic> diagnostics() {
    std::vector<ServerDiagnostic> list;
    for (size_t i = 0; i < kDiagnostics; ++i) {
        const size_t line = (i * 7919 + 13) % kLines;
        ServerDiagnostic d;
        d.start = {line, 6};
        d.end = {line, 24};
        d.severity = i % 2 == 0 ? DiagnosticSeverity::kError : DiagnosticSeverity::kWarning;
        d.message = "undefined: undefinedName";
        list.push_back(d);
    }
    list.back().start = {kLines - 1, 1};
    list.back().end = {kLines - 1, 40};
    return list;
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
    const std::string text = documentText();
    const std::vector<ServerDiagnostic> published = diagnostics();
    double subject = 1e30;
    double reference = 1e30;
    for (int round = 0; round < rounds; ++round) {
        double start = secondsNow();
        const LineTable table(text);
        reference = std::min(reference, secondsNow() - start);
        sink = sink + table.lineCount();
        if (table.lineCount() != kLines) {
            std::printf("the document has %zu lines, not %zu\n", table.lineCount(), kLines);
            return 1;
        }

        start = secondsNow();
        const std::vector<DiagnosticMark> marks = marksInText(published, text);
        subject = std::min(subject, secondsNow() - start);
        sink = sink + marks.size();
        if (marks.size() != kDiagnostics || marks.back().end <= marks.back().start) {
            std::printf("the marks were not placed: %zu of %zu\n", marks.size(), kDiagnostics);
            return 1;
        }
    }
    const double ratio = subject / reference;
    std::printf("%zu diagnostics placed in a %zu-line document (%zu bytes): %.2f ms; one pass building the"
                " line table %.2f ms; ratio %.2f (limit %.1f)\n",
                kDiagnostics, kLines, text.size(), subject * 1e3, reference * 1e3, ratio, kLimit);
    std::fflush(stdout);
    return ratio < kLimit ? 0 : 1;
}
