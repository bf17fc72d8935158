// The pure half of the gocode client: the command line and the answer parser.

#include "completion/GocodeClient.h"
#include "text/Text.h"

#include <string_view>

namespace {
constexpr size_t kMinFields = 3;
constexpr size_t kMaxFields = 4;  // current gocode adds the package path as a fourth field
constexpr std::wstring_view kPanicKind = L"PANIC";  // gocode's report of its own failure
}  // namespace

std::wstring gocodeCommandLine(const std::wstring& gocodePath, const std::wstring& filePath, int offset) {
    return commandLineArgument(gocodePath) + L" -f=\"csv\" -in=" + quotedCommandLineArgument(filePath) + L" autocomplete " +
           std::to_wstring(offset);
}

void gocodeQuery::parseCandidates(const std::wstring& text, std::vector<Candidate>& candidates) {
    SplitCursor lines(text, L"\n");
    std::wstring_view line;
    while (lines.next(line)) {
        std::wstring_view fields[kMaxFields + 1];
        size_t count = 0;
        SplitCursor cursor(line, L",,");
        std::wstring_view field;
        // One field beyond the maximum is enough to know the line is skipped.
        while (count <= kMaxFields && cursor.next(field)) fields[count++] = field;
        if (count < kMinFields || count > kMaxFields) continue;
        if (fields[0] == kPanicKind) continue;
        candidates.push_back(Candidate{std::wstring(fields[0]), std::wstring(fields[1]), std::wstring(fields[2])});
    }
}
