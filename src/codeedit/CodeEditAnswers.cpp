/*
 * Turns a language server's JSON answers into values the editor can act on: one workspace edit
 * merging import and formatting changes, the name a rename starts from, the actions to offer, and
 * the diagnostics touching a range. The functions share no state; each works from its arguments
 * alone. Ranges are compared through one strict position order, under which two ranges that merely
 * touch count as meeting.
 */
#include "codeedit/CodeEditAnswers.h"

#include "edits/WorkspaceEdit.h"
#include "lsp/Answers.h"
#include "lsp/Locations.h"

#include <algorithm>

namespace {

using nlohmann::json;

// Strict order, line first: 2:9 is before 3:0, and equal positions are not before each other.
bool before(const LspPosition& a, const LspPosition& b) {
    return a.line < b.line || (a.line == b.line && a.character < b.character);
}

// The TextEdits of the first action with an edit for this uri.
json importEdits(const std::string& uri, const json& actions) {
    // The first match ends the search, even with an empty edit list; later actions for the same
    // file are ignored.
    if (!actions.is_array()) return json::array();
    for (const json& action : actions) {
        if (!action.is_object() || !action.contains("edit") || !action["edit"].is_object()) continue;
        const json& edit = action["edit"];
        // An action with a documentChanges array is judged by that alone: if no entry there names
        // the file, its "changes" map is not consulted and the search moves to the next action.
        if (edit.contains("documentChanges") && edit["documentChanges"].is_array()) {
            for (const json& change : edit["documentChanges"]) {
                if (change.is_object() && change.contains("textDocument") && change["textDocument"].is_object() &&
                    sameFileUri(change["textDocument"].value("uri", ""), uri) && change.contains("edits") &&
                    change["edits"].is_array()) {
                    return change["edits"];
                }
            }
        } else if (edit.contains("changes") && edit["changes"].is_object()) {
            for (const auto& [address, edits] : edit["changes"].items()) {
                if (sameFileUri(address, uri) && edits.is_array()) return edits;
            }
        }
    }
    return json::array();
}

}  // namespace

// Import edits all go in; a formatting edit is dropped when it overlaps or touches one of them, so
// the two answers never compete for the same text.
json formatAndImportsEdit(const std::string& uri, int64_t version, const json& formatting, const json& organizeActions) {
    const json imports = importEdits(uri, organizeActions);
    json edits = imports;
    if (formatting.is_array()) {
        for (const json& edit : formatting) {
            LspPosition start, end;
            if (!edit.is_object() || !readLspRange(edit.value("range", json()), start, end)) {
                edits.push_back(edit);  // malformed: the engine refuses the whole edit
                continue;
            }
            const bool meets = std::any_of(imports.begin(), imports.end(), [&](const json& other) {
                LspPosition otherStart, otherEnd;
                if (!other.is_object() || !readLspRange(other.value("range", json()), otherStart, otherEnd)) return false;
                // With an import edit over 1:0-3:0, formatting at 3:0-3:2 is dropped because the
                // ends touch, while 3:1-3:2 is kept.
                return !before(end, otherStart) && !before(otherEnd, start);
            });
            if (!meets) edits.push_back(edit);
        }
    }
    return {{"documentChanges", json::array({{{"textDocument", {{"uri", uri}, {"version", version}}}, {"edits", edits}}})}};
}

// Tries the placeholder, then a range (under "range" or the answer itself), then the identifier at
// the caret. An empty placeholder gives false without trying the others.
bool renameName(const json& answer, std::string_view text, const LspPosition& caret, std::string& name) {
    name.clear();
    if (!answer.is_object()) return false;
    LspPosition start, end;
    if (answer.contains("placeholder") && answer["placeholder"].is_string()) {
        // A backward range is turned away here, since the unsigned length computed below would
        // wrap around.
        name = answer["placeholder"].get<std::string>();
    } else if (readLspRange(answer.contains("range") ? answer["range"] : answer, start, end) && !before(end, start)) {
        const LineTable lines(text);
        const size_t from = lines.offsetOf(start);
        name = std::string(text.substr(from, lines.offsetOf(end) - from));
    } else if (answer.value("defaultBehavior", false)) {
        name = identifierAround(text, LineTable(text).offsetOf(caret));
    }
    return !name.empty();
}

std::vector<OfferedAction> offeredActions(const json& answer) {
    std::vector<OfferedAction> actions;
    if (!answer.is_array()) return actions;
    for (const json& item : answer) {
        if (!item.is_object() || !item.contains("title") || !item["title"].is_string()) continue;
        OfferedAction action;
        action.title = item["title"].get<std::string>();
        // The mere presence of "disabled" excludes an action, whatever its value.
        if (action.title.empty() || item.contains("disabled")) continue;
        if (item.contains("command") && item["command"].is_string()) {
            action.command = item;  // a bare Command
        } else {
            if (item.contains("edit") && item["edit"].is_object()) action.edit = item["edit"];
            if (item.contains("command") && item["command"].is_object()) action.command = item["command"];
            action.preferred = item.value("isPreferred", false);
        }
        if (action.edit.is_null() && action.command.is_null()) continue;
        actions.push_back(std::move(action));
    }
    // Preferred actions move to the front and both groups keep the server's order: A, B*, C, D*
    // becomes B*, D*, A, C.
    std::stable_partition(actions.begin(), actions.end(), [](const OfferedAction& action) { return action.preferred; });
    return actions;
}

json diagnosticsMeeting(const json& diagnostics, const LspPosition& start, const LspPosition& end) {
    json meeting = json::array();
    if (!diagnostics.is_array()) return meeting;
    for (const json& diagnostic : diagnostics) {
        LspPosition from, to;
        if (!diagnostic.is_object() || !readLspRange(diagnostic.value("range", json()), from, to)) continue;
        // Both ends are inclusive, so an empty range works as a caret: at 3:7 it meets a
        // diagnostic over 3:2-3:7, at 3:8 it does not.
        if (!before(end, from) && !before(to, start)) meeting.push_back(diagnostic);
    }
    return meeting;
}
