#pragma once
// What the navigation commands read from gopls's answers and what they list: the prepared item of
// a call hierarchy and the call sites of its calls, and the problems gopls published, in the
// order they are listed. Pure C++.

#include "lsp/Locations.h"
#include "lsp/PublishedDiagnostics.h"

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

// The first item of a textDocument/prepareCallHierarchy answer, as it came (it is handed back in
// the calls' requests), with its name and its file's address. False for null, an empty list or
// an item with no name or address.
bool preparedCallItem(const nlohmann::json& answer, nlohmann::json& item, std::string& name, std::string& uri);

enum class CallDirection { kIncoming, kOutgoing };
// The call sites of callHierarchy/incomingCalls or outgoingCalls, one a range of each call's
// fromRanges, in the answer's order. An incoming call's ranges are in its caller's file ("from"),
// an outgoing call's in the prepared item's file (preparedUri).
std::vector<ServerPlace> callSites(const nlohmann::json& answer, CallDirection direction, const std::string& preparedUri);

struct Problem {
    ServerPlace place;
    DiagnosticSeverity severity = DiagnosticSeverity::kError;
    std::string message;
};
// Errors first, then warnings, information and hints; each by file (as fileUriKey compares
// them), then line and character; the server's order otherwise.
void sortProblems(std::vector<Problem>& problems);
// "N errors, M warnings", each count singular when it is 1 (information and hints are listed, not counted).
std::wstring problemsHeading(const std::vector<Problem>& problems);
// error, warning, information, hint.
const wchar_t* severityWord(DiagnosticSeverity severity);
