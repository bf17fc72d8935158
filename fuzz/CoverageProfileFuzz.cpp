// Coverage profiles: any text -> blocks with places that make sense, a summary of go test's form,
// and marks inside the text, in order, of blocks of one file. Input: the profile, then a NUL and
// the text the marks are put in.

#include "FuzzInput.h"

#include "coverage/CoverageProfile.h"

#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const size_t nul = input.find('\0');
    const std::string_view profileText = input.substr(0, nul);
    const std::string_view text = nul == std::string_view::npos ? std::string_view() : input.substr(nul + 1);

    CoverageProfile profile;
    if (!parseCoverageProfile(profileText, profile)) {
        FUZZ_CHECK(profile.blocks.empty());
        return 0;
    }
    for (const CoverageBlock& block : profile.blocks) {
        FUZZ_CHECK(block.startLine > 0 && block.startColumn > 0 && block.endLine > 0 && block.endColumn > 0);
        FUZZ_CHECK(!block.file.empty() && block.file.find('\n') == std::string::npos);
    }
    const std::string summary = coverageSummary(profile);
    FUZZ_CHECK(summary == "coverage: [no statements]" ||
               (summary.rfind("coverage: ", 0) == 0 && summary.size() > 24 &&
                summary.compare(summary.size() - 15, 15, "% of statements") == 0));

    size_t last = 0;
    for (const CoverageMark& mark : coverageMarksInText(profile.blocks, text)) {
        FUZZ_CHECK(mark.start < mark.end && mark.end <= text.size());
        FUZZ_CHECK(mark.start >= last);
        last = mark.start;
    }

    const CoverageRoots roots{"C:\\m", "example.com/m", ""};
    for (const CoverageBlock& block : profile.blocks) {
        const std::string file = fileOfImportPath(block.file, roots);
        if (file.empty()) continue;
        FUZZ_CHECK(file.rfind("C:\\m\\", 0) == 0 && file.find("\\..\\") == std::string::npos && file.find('/') == std::string::npos);
    }
    (void)modulePathOf(profileText);
    return 0;
}
