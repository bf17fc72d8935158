#pragma once
// What the editor shows of the server's answers, and whether an answer still fits the editor's
// state when it arrives. Pure C++ on UTF-8 bytes.

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

// The labels of a completion answer (a CompletionList or an array of items), in the server's
// order, joined by separator with none at the end. Items with no label, an empty one, or one that
// holds the separator are left out. Anything else (null, an error's result) gives an empty text.
std::string completionListText(const nlohmann::json& result, char separator);
// Each item that completionListText lists, with its label, in the same order.
void forEachListedItem(const nlohmann::json& result, char separator,
                       const std::function<void(const std::string& label, const nlohmann::json& item)>& each);

// The active signature of a signatureHelp answer and the byte range of its active parameter.
struct CallTip {
    std::string text;       // the signature's label, UTF-8
    size_t highlightStart = 0;
    size_t highlightEnd = 0;  // equal to highlightStart: nothing highlighted
};
// False when the answer has no signature (null, none, or one whose label is empty).
bool signatureCallTip(const nlohmann::json& result, CallTip& tip);

// The identifier around a byte offset of a text (the name a command at the caret is about):
// ASCII letters, digits, "_" and the bytes of multi-byte characters on both sides; empty when none.
std::string identifierAround(std::string_view text, size_t offset);

// Where a request was asked.
struct AskedAt {
    intptr_t document = 0;  // the editor's buffer id
    intptr_t caret = 0;     // byte position
};
// The most a caret may move forward, over typed identifier bytes, while an answer is on its way.
constexpr intptr_t kMaxTypedAhead = 256;
// True when an answer asked at `asked` may be shown now: the same document is current and the
// caret is where it was asked, or moved forward over the bytes typedAhead (the document's bytes
// between the two carets), all of them identifier bytes; they then count as the typed prefix.
bool answerStillFits(const AskedAt& asked, intptr_t currentDocument, intptr_t currentCaret,
                     std::string_view typedAhead);
