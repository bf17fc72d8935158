/*
 * Turns the server's JSON into a flat list of entries, testing each value's type before reading
 * it, so that a bad item is skipped and the rest of the list still counts. Document symbols are
 * walked recursively and carry a depth but no uri; workspace symbols are read in one pass and must
 * have a uri. Both go through the same reading of name, kind and container.
 */
#include "symbols/SymbolAnswers.h"

#include "lsp/Locations.h"

namespace {

using nlohmann::json;

// Nesting deeper than this is shown at this depth (gopls nests fields in types, rarely more).
constexpr int kMaxDepth = 16;

bool readNamed(const json& value, SymbolEntry& entry) {
    if (!value.is_object() || !value.contains("name") || !value["name"].is_string()) return false;
    entry.name = value["name"].get<std::string>();
    if (entry.name.empty()) return false;
    // A missing or non-integer kind becomes 0, which symbolKindText shows as "symbol".
    entry.kind = symbolKindText(value.contains("kind") && value["kind"].is_number_integer() ? value["kind"].get<int>() : 0);
    if (value.contains("containerName") && value["containerName"].is_string()) entry.container = value["containerName"];
    return true;
}

// SymbolInformation (or a WorkspaceSymbol, whose location may hold no range: its file's start).
bool readInformation(const json& value, SymbolEntry& entry) {
    if (!readNamed(value, entry) || !value.contains("location") || !value["location"].is_object()) return false;
    const json& location = value["location"];
    if (!location.contains("uri") || !location["uri"].is_string()) return false;
    entry.uri = location["uri"].get<std::string>();
    LspPosition end;
    // A range that is present but malformed rejects the entry; an absent one leaves the position
    // at its default.
    if (location.contains("range") && !readRange(location["range"], entry.position, end)) return false;
    return true;
}

void readTree(const json& list, int depth, std::vector<SymbolEntry>& out) {
    if (!list.is_array()) return;
    for (const json& value : list) {
        SymbolEntry entry;
        // This skips the item's children as well, since they are read at the end of the loop body.
        if (!readNamed(value, entry)) continue;
        LspPosition start, end;
        // Preferred because it marks the name, where range takes in the whole symbol.
        if (value.contains("selectionRange") && readRange(value["selectionRange"], start, end)) {
            entry.position = start;
        } else if (value.contains("range") && readRange(value["range"], start, end)) {
            entry.position = start;
        } else if (readInformation(value, entry)) {
            entry.uri.clear();  // the document asked about
        } else {
            continue;
        }
        entry.depth = depth;
        out.push_back(entry);
        if (value.contains("children")) readTree(value["children"], depth < kMaxDepth ? depth + 1 : depth, out);
    }
}

}  // namespace

const char* symbolKindText(int kind) {
    switch (kind) {
    case 12: return "func";
    case 6: case 9: return "method";
    case 5: case 10: case 11: case 23: case 26: return "type";
    case 7: case 8: return "field";
    case 14: case 22: return "const";
    case 13: return "var";
    case 2: case 3: case 4: return "package";
    default: return "symbol";
    }
}

std::vector<SymbolEntry> readDocumentSymbols(const json& result) {
    std::vector<SymbolEntry> out;
    readTree(result, 0, out);
    return out;
}

std::vector<SymbolEntry> readWorkspaceSymbols(const json& result) {
    std::vector<SymbolEntry> out;
    if (!result.is_array()) return out;
    for (const json& value : result) {
        SymbolEntry entry;
        // A uri that gives no Windows path is left out, as its row could open no file.
        if (readInformation(value, entry) && !windowsPathOfFileUri(entry.uri).empty()) out.push_back(entry);
    }
    return out;
}

std::string symbolRowText(const SymbolEntry& entry) {
    // A method Run at depth 2 gives eight spaces, then "method Run"; kMaxDepth holds the indent to
    // 64.
    std::string row(static_cast<size_t>(entry.depth) * 4, ' ');
    row += entry.kind + " " + entry.name;
    if (!entry.container.empty()) row += "    " + entry.container;
    return row;
}
