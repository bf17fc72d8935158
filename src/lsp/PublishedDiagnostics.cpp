/*
 * Reads a published diagnostics message into an address and a list of diagnostics, skipping
 * malformed entries one by one and refusing the message only when its address or list is missing
 * or of the wrong type.
 */
#include "lsp/PublishedDiagnostics.h"

#include "lsp/Locations.h"

namespace {

using nlohmann::json;

DiagnosticSeverity severityOf(const json& diagnostic) {
    const auto found = diagnostic.find("severity");
    if (found == diagnostic.end() || !found->is_number_integer()) return DiagnosticSeverity::kError;
    const long long value = found->get<long long>();
    // The enum's values are the protocol's numbers 1 to 4, so this check makes the cast below give
    // a named value.
    if (value < 1 || value > 4) return DiagnosticSeverity::kError;
    return static_cast<DiagnosticSeverity>(value);
}

}  // namespace

bool readPublishedDiagnostics(const json& params, std::string& uri, std::vector<ServerDiagnostic>& diagnostics) {
    if (!params.is_object()) return false;
    const auto address = params.find("uri");
    const auto list = params.find("diagnostics");
    if (address == params.end() || !address->is_string() || list == params.end() || !list->is_array()) return false;
    // Both outputs are written only once address and list have passed, so a refused message leaves
    // them alone. An empty list still returns true, with diagnostics emptied.
    uri = address->get<std::string>();
    diagnostics.clear();
    for (const json& entry : *list) {
        if (!entry.is_object()) continue;
        ServerDiagnostic diagnostic;
        const auto range = entry.find("range");
        const auto message = entry.find("message");
        if (range == entry.end() || !readRange(*range, diagnostic.start, diagnostic.end)) continue;
        if (message == entry.end() || !message->is_string()) continue;
        diagnostic.message = message->get<std::string>();
        diagnostic.severity = severityOf(entry);
        diagnostics.push_back(std::move(diagnostic));
    }
    return true;
}
