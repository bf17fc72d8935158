/*
 * Accepts the answer shapes a language server may give for a definition and reduces them to one
 * file URI and start position. Entries that do not fit are passed over, so one bad entry does not
 * hide a good one after it.
 */
#include "definition/DefinitionAnswer.h"

#include "lsp/Locations.h"

namespace {

using nlohmann::json;

// An empty string counts as missing; value changes only on success.
bool stringMember(const json& object, const char* name, std::string& value) {
    const auto found = object.find(name);
    if (found == object.end() || !found->is_string() || found->get_ref<const std::string&>().empty()) return false;
    value = found->get<std::string>();
    return true;
}

bool rangeStart(const json& object, const char* name, LspPosition& start) {
    const auto found = object.find(name);
    LspPosition end;
    return found != object.end() && readRange(*found, start, end);
}

// A Location ({uri, range}) or a LocationLink ({targetUri, targetRange, targetSelectionRange}).
bool readTarget(const json& entry, DefinitionTarget& target) {
    if (!entry.is_object()) return false;
    // Filled aside, so a failed entry leaves the caller's target untouched.
    DefinitionTarget read;
    if (stringMember(entry, "uri", read.uri)) {
        if (!rangeStart(entry, "range", read.position)) return false;
    } else if (stringMember(entry, "targetUri", read.uri)) {
        // The selection range covers the name itself, while targetRange may begin earlier, at the
        // whole declaration.
        if (!rangeStart(entry, "targetSelectionRange", read.position) &&
            !rangeStart(entry, "targetRange", read.position)) {
            return false;
        }
    } else {
        return false;
    }
    target = std::move(read);
    return true;
}

}  // namespace

bool firstDefinitionTarget(const json& result, DefinitionTarget& target) {
    // Null also goes this way and is refused there, not being an object.
    if (!result.is_array()) return readTarget(result, target);
    for (const json& entry : result) {
        if (readTarget(entry, target)) return true;
    }
    return false;
}
