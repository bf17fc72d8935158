/*
 * Reads a coverage profile and prepares it for display without touching files or the editor. The
 * text is cut into lines, each line is parsed from its right end, and repeated places are merged,
 * so both the summary and the marks count a place once. Import paths are then turned into disk
 * paths using the module path from go.mod or the GOPATH tree, and line and column pairs become
 * byte offsets in a document's text. Malformed input leads to a false or empty answer or a skipped
 * line, not an exception.
 */
#include "coverage/CoverageProfile.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <tuple>

namespace {

// The carriage return counts as a blank, so files with CRLF line ends read the same as those with
// LF.
std::string_view trimmed(std::string_view text) {
    const char* const blanks = " \t\r";
    const size_t first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos) return std::string_view();
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

// A decimal number that fills the text; false for anything else or one too large.
bool wholeNumber(std::string_view text, uint64_t& value) {
    // Eighteen digits stay below 10^18, which fits in 64 bits, so the multiplication below cannot
    // overflow. On failure value may hold the digits read so far.
    if (text.empty() || text.size() > 18) return false;
    value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + static_cast<uint64_t>(c - '0');
    }
    return true;
}

bool lineColumn(std::string_view text, int& line, int& column) {
    const size_t dot = text.find('.');
    uint64_t l = 0, c = 0;
    if (dot == std::string_view::npos || !wholeNumber(text.substr(0, dot), l) || !wholeNumber(text.substr(dot + 1), c) ||
        l == 0 || c == 0 || l > 100000000 || c > 100000000) {
        return false;
    }
    line = static_cast<int>(l);
    column = static_cast<int>(c);
    return true;
}

// "name:1.2,3.4 5 6"
bool parseBlock(std::string_view line, CoverageBlock& block, uint64_t& count) {
    // Taken apart from the right, because a file name may itself hold spaces or colons. In
    // "a.com/p/x.go:3.20,5.2 2 1" the count is 1, the statements 2, and the last colon parts the
    // file from 3.20,5.2. On failure the block may be partly filled, so the caller discards it.
    const size_t countAt = line.rfind(' ');
    if (countAt == std::string_view::npos || !wholeNumber(line.substr(countAt + 1), count)) return false;
    line = line.substr(0, countAt);
    const size_t statementsAt = line.rfind(' ');
    if (statementsAt == std::string_view::npos || !wholeNumber(line.substr(statementsAt + 1), block.statements)) return false;
    line = line.substr(0, statementsAt);
    const size_t colon = line.rfind(':');
    if (colon == std::string_view::npos || colon == 0) return false;
    const std::string_view place = line.substr(colon + 1);
    const size_t comma = place.find(',');
    if (comma == std::string_view::npos || !lineColumn(place.substr(0, comma), block.startLine, block.startColumn) ||
        !lineColumn(place.substr(comma + 1), block.endLine, block.endColumn)) {
        return false;
    }
    block.file = std::string(line.substr(0, colon));
    return true;
}

}  // namespace

bool parseCoverageProfile(std::string_view text, CoverageProfile& profile) {
    profile = CoverageProfile();
    std::map<std::tuple<std::string, int, int, int, int>, size_t> seen;
    bool first = true;
    while (!text.empty()) {
        const size_t newline = text.find('\n');
        const std::string_view line = trimmed(text.substr(0, newline));
        text = newline == std::string_view::npos ? std::string_view() : text.substr(newline + 1);
        if (first) {
            // The very first line has to be the mode line; even a blank line before it makes the
            // text no profile.
            if (line.substr(0, 5) != "mode:") return false;
            profile.mode = std::string(trimmed(line.substr(5)));
            first = false;
            continue;
        }
        CoverageBlock block;
        uint64_t count = 0;
        if (!parseBlock(line, block, count)) continue;
        block.run = count > 0;
        // Statements and count are not part of the key. A place listed with counts 0 and 3 becomes
        // one block with run set, and its statements enter the total once.
        const auto key = std::make_tuple(block.file, block.startLine, block.startColumn, block.endLine, block.endColumn);
        const auto found = seen.find(key);
        if (found != seen.end()) {
            profile.blocks[found->second].run = profile.blocks[found->second].run || block.run;
            continue;
        }
        // The size before push_back is the new block's index. An index stays valid when the vector
        // grows, where a pointer would not.
        seen.emplace(key, profile.blocks.size());
        profile.blocks.push_back(std::move(block));
    }
    // Still true for empty text, which is therefore refused as well.
    return !first;
}

std::string coverageSummary(const CoverageProfile& profile) {
    // Weighted by statements, not by blocks: a block of 3 that ran and a block of 1 that did not
    // give 75.0%.
    uint64_t all = 0, run = 0;
    for (const CoverageBlock& block : profile.blocks) {
        all += block.statements;
        if (block.run) run += block.statements;
    }
    // Also keeps the division below from dividing by zero.
    if (all == 0) return "coverage: [no statements]";
    char text[64];
    std::snprintf(text, sizeof(text), "coverage: %.1f%% of statements", 100.0 * static_cast<double>(run) / static_cast<double>(all));
    return text;
}

std::string modulePathOf(std::string_view goMod) {
    while (!goMod.empty()) {
        const size_t newline = goMod.find('\n');
        std::string_view line = trimmed(goMod.substr(0, newline));
        goMod = newline == std::string_view::npos ? std::string_view() : goMod.substr(newline + 1);
        // The character after the word must be a blank or a quote, so a line starting with
        // "modules" is passed over.
        if (line.substr(0, 6) != "module" || line.size() < 7 || (line[6] != ' ' && line[6] != '\t' && line[6] != '"')) continue;
        line = trimmed(line.substr(6));
        // The comment goes before the quotes are looked at; otherwise the closing quote would not
        // be the last character.
        const size_t comment = line.find("//");
        if (comment != std::string_view::npos) line = trimmed(line.substr(0, comment));
        if (line.size() >= 2 && (line.front() == '"' || line.front() == '`') && line.back() == line.front()) {
            line = line.substr(1, line.size() - 2);
        }
        return std::string(line);
    }
    return std::string();
}

std::string fileOfImportPath(std::string_view importPath, const CoverageRoots& roots) {
    std::string_view rest;
    std::string path;
    const std::string_view module = roots.modulePath;
    // The slash after the module path is required: with module example.com/shop,
    // example.com/shopping/a.go does not match. Something must also follow the slash.
    if (!roots.moduleRoot.empty() && !module.empty() && importPath.size() > module.size() + 1 &&
        importPath.substr(0, module.size()) == module && importPath[module.size()] == '/') {
        path = roots.moduleRoot;
        rest = importPath.substr(module.size() + 1);
    } else if (roots.moduleRoot.empty() && !roots.gopathTree.empty() && !importPath.empty() && importPath[0] != '/' &&
               importPath.find(':') == std::string_view::npos) {
        // Reached only without a module root. In module mode a file of another module gets an
        // empty path instead of being looked for here.
        path = roots.gopathTree + "\\src";
        rest = importPath;
    } else {
        return std::string();
    }
    // A ".." or an empty piece could name a file outside the root.
    size_t start = 0;
    // The test includes the size itself, so "a/b/" yields a last empty piece and is refused. After
    // a normal last piece start is one past the size and the loop ends.
    while (start <= rest.size()) {
        size_t slash = rest.find('/', start);
        if (slash == std::string_view::npos) slash = rest.size();
        const std::string_view piece = rest.substr(start, slash - start);
        if (piece.empty() || piece == "." || piece == ".." || piece.find('\\') != std::string_view::npos) return std::string();
        path += '\\';
        path += piece;
        start = slash + 1;
    }
    return path;
}

std::vector<CoverageMark> coverageMarksInText(const std::vector<CoverageBlock>& blocks, std::string_view text) {
    std::vector<size_t> lineStarts{0};
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n') lineStarts.push_back(i + 1);
    }
    // The offset of line.column, cut to the line's end (before its line feed) and to the text's end.
    auto offset = [&](int line, int column) -> size_t {
        if (static_cast<size_t>(line) > lineStarts.size()) return text.size();
        const size_t start = lineStarts[static_cast<size_t>(line) - 1];
        const size_t lineEnd = static_cast<size_t>(line) < lineStarts.size() ? lineStarts[static_cast<size_t>(line)] - 1 : text.size();
        return std::min(start + static_cast<size_t>(column) - 1, lineEnd);
    };
    std::vector<CoverageMark> marks;
    for (const CoverageBlock& block : blocks) {
        // offset() subtracts 1 from line and column as unsigned values, so a zero would wrap
        // around to a huge index.
        if (block.startLine <= 0 || block.startColumn <= 0 || block.endLine <= 0 || block.endColumn <= 0) continue;
        const size_t start = offset(block.startLine, block.startColumn);
        const size_t end = offset(block.endLine, block.endColumn);
        // A block wholly past the end of the text has both ends cut to the same offset and drops
        // out here, as does a reversed one.
        if (start < end) marks.push_back(CoverageMark{start, end, block.run});
    }
    std::stable_sort(marks.begin(), marks.end(), [](const CoverageMark& a, const CoverageMark& b) { return a.start < b.start; });
    return marks;
}
