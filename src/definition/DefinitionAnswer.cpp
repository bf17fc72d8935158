/*
 * Reduces a definition answer to its first place; target is left untouched when there is none.
 */
#include "definition/DefinitionAnswer.h"

#include "lsp/Locations.h"

bool firstDefinitionTarget(const nlohmann::json& result, DefinitionTarget& target) {
    const std::vector<ServerPlace> places = locationPlaces(result);
    if (places.empty()) return false;
    target.uri = places.front().uri;
    target.position = places.front().position;
    return true;
}
