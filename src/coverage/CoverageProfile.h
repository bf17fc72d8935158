#pragma once
// What a coverage profile of go test says, read purely: its blocks (merged where one place comes
// more than once), the share of statements run, the file each block's import path names, and the
// byte ranges of a document's text that the blocks cover.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// One block: a run of statements, from line.column to line.column (1-based, columns in bytes, the
// end exclusive), as go test wrote it.
struct CoverageBlock {
    std::string file;  // the file's import path, "example.com/shop/price/price.go"
    int startLine = 0, startColumn = 0, endLine = 0, endColumn = 0;
    uint64_t statements = 0;
    bool run = false;  // counted at least once
};

struct CoverageProfile {
    std::string mode;  // "set", "count" or "atomic"
    std::vector<CoverageBlock> blocks;
};

// False when the text does not start with a "mode:" line. Lines that are no block are skipped; a
// place listed again is one block, run when any of its lines counted.
bool parseCoverageProfile(std::string_view text, CoverageProfile& profile);

// "coverage: 75.0% of statements", as go test says it; "coverage: [no statements]" for none.
std::string coverageSummary(const CoverageProfile& profile);

// The module path of a go.mod's module line, empty when it has none.
std::string modulePathOf(std::string_view goMod);

// Where the profile's import paths are found on disk (UTF-8, backslashes).
struct CoverageRoots {
    std::string moduleRoot;  // the folder holding go.mod, with modulePath its module's path
    std::string modulePath;
    std::string gopathTree;  // GOPATH mode: the tree whose src folder holds the package
};
// The file a block's import path names: below the module's root when it starts with the module's
// path, else below the tree's src folder; empty when neither holds it.
std::string fileOfImportPath(std::string_view importPath, const CoverageRoots& roots);

// A byte range [start, end) of a document's text and whether its statements ran.
struct CoverageMark {
    size_t start = 0;
    size_t end = 0;
    bool run = false;
};
// The marks of one file's blocks in its text, in order of their start; positions past a line's
// end or the text's end are cut to it, and an empty range is left out.
std::vector<CoverageMark> coverageMarksInText(const std::vector<CoverageBlock>& blocks, std::string_view text);
