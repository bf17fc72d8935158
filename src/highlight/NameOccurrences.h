#pragma once
// What gopls's answer to textDocument/documentHighlight becomes in the text: the byte ranges of
// the name's occurrences, each a read or a write. Pure C++.

#include "lsp/Positions.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <functional>
#include <string_view>
#include <vector>

struct NameOccurrence {
    size_t start = 0;
    size_t end = 0;
    bool write = false;  // DocumentHighlightKind.Write; a read or a plain text occurrence otherwise
    bool operator==(const NameOccurrence& other) const {
        return start == other.start && end == other.end && write == other.write;
    }
};

// The occurrences of an answer (an array of DocumentHighlight, or null) in bytes of a text of
// textSize bytes, whose positions offsetOf turns into bytes; by position. An entry without a
// readable range, or an empty one, is left out; ranges past the text end at its end.
std::vector<NameOccurrence> nameOccurrences(const nlohmann::json& result,
                                            const std::function<size_t(const LspPosition&)>& offsetOf,
                                            size_t textSize);

// True when the caret stands on one of them: inside it, or right before or after it.
bool caretOnOccurrence(const std::vector<NameOccurrence>& occurrences, size_t caret);

// True when a byte position touches a name (an identifier byte at it or just before it): only
// there is gopls asked.
bool touchesName(std::string_view text, size_t position);
