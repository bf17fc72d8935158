/*
 * Decides whether a document must be opened, changed or left alone at the server by comparing its
 * text with the copy last recorded, and builds the matching message parameters.
 */
#include "lsp/Documents.h"

#include "lsp/Positions.h"

DocumentVersions::Send DocumentVersions::update(const std::string& uri, const std::string& text, int& version) {
    const auto found = documents_.find(uri);
    if (found == documents_.end()) {
        version = ++lastVersion_;
        documents_.emplace(uri, Sent{version, text});
        return Send::kOpen;
    }
    if (found->second.text == text) {
        version = found->second.version;
        return Send::kNothing;
    }
    // The counter is shared by all documents: opening two gives versions 1 and 2, and a change to
    // the first then gives it 3.
    version = ++lastVersion_;
    found->second.version = version;
    found->second.text = text;
    return Send::kChange;
}

bool DocumentVersions::close(const std::string& uri) { return documents_.erase(uri) != 0; }

nlohmann::json didOpenParams(const std::string& uri, int version, std::string_view text) {
    return {{"textDocument", {{"uri", uri}, {"languageId", "go"}, {"version", version}, {"text", validUtf8(text)}}}};
}

nlohmann::json didChangeParams(const std::string& uri, int version, std::string_view text) {
    return {{"textDocument", {{"uri", uri}, {"version", version}}},
            {"contentChanges", nlohmann::json::array({{{"text", validUtf8(text)}}})}};
}
