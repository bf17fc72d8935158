#pragma once
// What a call tip shows of a textDocument/hover answer: its first block, the declaration and the
// first paragraph of the documentation, as plain text. Pure C++ on UTF-8.

#include "lsp/Positions.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <string>
#include <string_view>

constexpr size_t kMaxHoverLines = 20;

// The answer's contents (MarkupContent, a MarkedString or a list of them) as plain text: the
// first block (a code block, or a paragraph) and, after a code block, the paragraph that follows
// it; code fences left out, inline markup of markdown dropped, at most kMaxHoverLines lines. Empty
// when the answer has nothing to show (null, no contents, blank text).
std::string hoverTipText(const nlohmann::json& result);

// The same for one text: markdown when isMarkdown, else taken as plain text.
std::string firstBlockText(std::string_view text, bool isMarkdown);

// The start of the answer's range, when it has one.
bool hoverRangeStart(const nlohmann::json& result, LspPosition& start);
