#pragma once
// What "go to symbol" reads from gopls's answers: the symbols of a document
// (textDocument/documentSymbol: a tree of DocumentSymbols, or a flat list of SymbolInformation)
// and of the workspace (workspace/symbol), each with the place of its name, and the row the
// window shows for it. Pure C++; a malformed entry is left out, never an exception.

#include "lsp/Positions.h"

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

struct SymbolEntry {
    std::string name;       // UTF-8, as gopls gives it
    std::string kind;       // "func", "method", "type", "field", "const", "var", ...
    int depth = 0;          // nesting in its document: 0 at the top
    std::string container;  // workspace symbols: the package (or type) that holds it
    std::string uri;        // the file; a document's symbols: empty (the document asked about)
    LspPosition position;   // the start of its name
};

// The word shown for an LSP SymbolKind.
const char* symbolKindText(int kind);

// A document's symbols, depth first: each before the ones nested in it.
std::vector<SymbolEntry> readDocumentSymbols(const nlohmann::json& result);
// The workspace's symbols, in the server's order.
std::vector<SymbolEntry> readWorkspaceSymbols(const nlohmann::json& result);

// The list's row (UTF-8): indented by its depth, its kind, its name, and its container when it
// has one.
std::string symbolRowText(const SymbolEntry& entry);
