#pragma once
// What the code-changing commands read from gopls's answers, and the one edit "format file" makes
// of two of them. Pure C++.

#include "lsp/Positions.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The edits of textDocument/formatting (TextEdit[]) and of the source.organizeImports action (a
// code action list whose first action with an edit counts), both made for `version` of the
// document, as one workspace edit of that version. Both are changes of the same text: where an
// edit of the imports' touches or overlaps a formatting edit, the imports' edit stands (it is
// formatted itself) and the formatting edit is left out. The action's edit of the document is
// found by its file (sameFileUri), whatever address gopls wrote for it. An answer that is not a
// list counts as no edits.
nlohmann::json formatAndImportsEdit(const std::string& uri, int64_t version, const nlohmann::json& formatting,
                                    const nlohmann::json& organizeActions);

// textDocument/prepareRename's answer: a Range, {range, placeholder}, or {defaultBehavior}
// (the name at the caret). The name to offer, taken from the placeholder or from the text in the
// range; false for null, an error, or an empty name.
bool renameName(const nlohmann::json& answer, std::string_view text, const LspPosition& caret, std::string& name);

// One action offered for a place: its title, and its edit and/or its command.
struct OfferedAction {
    std::string title;
    nlohmann::json edit;     // a WorkspaceEdit, or null
    nlohmann::json command;  // a Command {title, command, arguments}, or null
    bool preferred = false;
};
// The actions of a codeAction answer (CodeActions, or bare Commands), the preferred ones first,
// each group in the server's order; those disabled, untitled, or with neither edit nor command
// are left out.
std::vector<OfferedAction> offeredActions(const nlohmann::json& answer);

// The published diagnostics (publishDiagnostics's list) whose range meets [start, end]: the
// context of a codeAction for that range.
nlohmann::json diagnosticsMeeting(const nlohmann::json& diagnostics, const LspPosition& start, const LspPosition& end);
