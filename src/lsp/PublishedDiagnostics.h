#pragma once
// What the server publishes of a file (textDocument/publishDiagnostics), read from its JSON. Pure C++.

#include "lsp/Positions.h"

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

enum class DiagnosticSeverity { kError = 1, kWarning = 2, kInformation = 3, kHint = 4 };

struct ServerDiagnostic {
    LspPosition start;
    LspPosition end;
    DiagnosticSeverity severity = DiagnosticSeverity::kError;
    std::string message;
};

// The params of textDocument/publishDiagnostics: the document's address and its diagnostics, in
// the server's order. An entry with no range or no message text is left out; no severity (or an
// unknown one) counts as an error. False when there is no address or no list.
bool readPublishedDiagnostics(const nlohmann::json& params, std::string& uri,
                              std::vector<ServerDiagnostic>& diagnostics);
