#pragma once
// Where a textDocument/definition answer points. Pure C++.

#include "lsp/Positions.h"

#include <nlohmann/json.hpp>

#include <string>

struct DefinitionTarget {
    std::string uri;
    LspPosition position;  // the start of the definition's name
};

// The first well-formed target of the answer: a Location, or a list of Locations or of
// LocationLinks (their targetSelectionRange, else their targetRange). False for null, an empty
// list, or one with no well-formed entry.
bool firstDefinitionTarget(const nlohmann::json& result, DefinitionTarget& target);
