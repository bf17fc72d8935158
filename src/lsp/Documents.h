#pragma once
// The documents the server has been sent, by address, with their versions: what must be sent
// before a request so that the server sees the editor's text. Pure C++.

#include <nlohmann/json.hpp>

#include <map>
#include <string>
#include <string_view>

class DocumentVersions {
public:
    enum class Send {
        kNothing,  // the server has this text already
        kOpen,     // didOpen, version 1 (or the next after a close)
        kChange,   // didChange with the full text, the next version
    };
    // What to send for the document's current text; the text counts as sent from then on.
    Send update(const std::string& uri, const std::string& text, int& version);
    // True when the document was open (didClose is due); it is forgotten.
    bool close(const std::string& uri);
    bool isOpen(const std::string& uri) const { return documents_.count(uri) != 0; }
    // A new server knows nothing: every document is sent again.
    void clear() { documents_.clear(); }

private:
    struct Sent {
        int version = 0;
        std::string text;
    };
    std::map<std::string, Sent> documents_;
    int lastVersion_ = 0;  // versions only grow, across closes too
};

// The params of didOpen and of a full-text didChange. The text goes as valid UTF-8 made by
// Positions' rule (validUtf8: each invalid byte one U+FFFD), so that the server counts its units as
// utf16Length counts the editor's bytes.
nlohmann::json didOpenParams(const std::string& uri, int version, std::string_view text);
nlohmann::json didChangeParams(const std::string& uri, int version, std::string_view text);
