#pragma once
// The pieces of what a test scripts the fake gopls to answer a code-changing request with: ranges,
// text edits and versioned document edits, in the protocol's shape.

#include <nlohmann/json.hpp>

#include <cstddef>
#include <string>

inline nlohmann::json range(size_t l1, size_t c1, size_t l2, size_t c2) {
    return {{"start", {{"line", l1}, {"character", c1}}}, {"end", {{"line", l2}, {"character", c2}}}};
}
inline nlohmann::json textEdit(const nlohmann::json& where, const std::string& text) { return {{"range", where}, {"newText", text}}; }
inline nlohmann::json documentEdit(const std::string& uri, const nlohmann::json& version, const nlohmann::json& edits) {
    return {{"textDocument", {{"uri", uri}, {"version", version}}}, {"edits", edits}};
}
