/*
 * Turns completion and signatureHelp answers into what the editor shows, a joined list of labels
 * or a call tip with a highlighted byte range, and judges whether an answer still suits a caret
 * that has moved. The JSON is checked for type before it is read, so a malformed item is left out
 * and a malformed parameter costs only the highlight. One identifier test serves both the word
 * around an offset and the bytes typed ahead, so the two agree on what a name is. Nothing is kept
 * between calls.
 */
#include "lsp/Answers.h"

#include "lsp/Positions.h"

#include <algorithm>

namespace {

using nlohmann::json;

// The identifier bytes of the completion's word prefix: ASCII letters, digits, "_" and every byte of
// a multi-byte UTF-8 character.
bool isIdentifierByte(unsigned char byte) {
    return (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9') ||
           byte == '_' || byte >= 0x80;
}

// Takes a value of any type and gives null for a non-object, so callers can pass array elements
// unchecked. The pointer is into the object and lasts only as long as it does.
const json* findMember(const json& object, const char* name) {
    if (!object.is_object()) return nullptr;
    const auto found = object.find(name);
    return found == object.end() ? nullptr : &*found;
}

// An unsigned index member, or -1 when absent or not one.
long long indexMember(const json& object, const char* name) {
    const json* value = findMember(object, name);
    // A float such as 1.0 is not an integer here and gives -1 too.
    if (value == nullptr || !value->is_number_integer()) return -1;
    const long long index = value->get<long long>();
    return index < 0 ? -1 : index;
}

}  // namespace

std::string identifierAround(std::string_view text, size_t offset) {
    // An offset past the end counts as the end. In "foo.bar", offset 3 gives "foo", as the walk
    // back finds letters and the walk forward stops at the dot; offset 4 gives "bar".
    size_t from = std::min(offset, text.size()), to = from;
    while (from > 0 && isIdentifierByte(static_cast<unsigned char>(text[from - 1]))) --from;
    while (to < text.size() && isIdentifierByte(static_cast<unsigned char>(text[to]))) ++to;
    return std::string(text.substr(from, to - from));
}

void forEachListedItem(const json& result, char separator,
                       const std::function<void(const std::string& label, const json& item)>& each) {
    const json* items = &result;
    if (result.is_object()) items = findMember(result, "items");
    if (items == nullptr || !items->is_array()) return;
    for (const json& item : *items) {
        const json* label = findMember(item, "label");
        if (label == nullptr || !label->is_string()) continue;
        const std::string& bytes = label->get_ref<const std::string&>();
        // A label that holds the separator would read as two entries in the joined list.
        if (bytes.empty() || bytes.find(separator) != std::string::npos) continue;
        each(bytes, item);
    }
}

std::string completionListText(const json& result, char separator) {
    std::string text;
    forEachListedItem(result, separator, [&](const std::string& label, const json&) {
        // Empty labels never get here, so an empty text means the first label.
        if (!text.empty()) text += separator;
        text += label;
    });
    return text;
}

bool signatureCallTip(const json& result, CallTip& tip) {
    const json* signatures = findMember(result, "signatures");
    if (signatures == nullptr || !signatures->is_array() || signatures->empty()) return false;
    long long active = indexMember(result, "activeSignature");
    // An absent or out of range index falls back to the first signature; the list is known not to
    // be empty.
    if (active < 0 || static_cast<size_t>(active) >= signatures->size()) active = 0;
    const json& signature = (*signatures)[static_cast<size_t>(active)];
    const json* label = findMember(signature, "label");
    if (label == nullptr || !label->is_string() || label->get_ref<const std::string&>().empty()) return false;
    // Also resets both highlight offsets to 0, so each early return of true below leaves a tip
    // with nothing highlighted. Returns of false leave the caller's tip untouched.
    tip = CallTip{label->get<std::string>()};

    // The signature's own index first, then the answer's; neither given means the first (a
    // server writing Go's omitempty leaves a 0 out). One out of range highlights nothing.
    long long parameter = indexMember(signature, "activeParameter");
    if (parameter < 0) parameter = indexMember(result, "activeParameter");
    // Asks whether the member is there at all, since indexMember gives -1 for a null or negative
    // one too. Such a value stays -1 and highlights nothing.
    if (parameter < 0 && findMember(signature, "activeParameter") == nullptr &&
        findMember(result, "activeParameter") == nullptr) {
        parameter = 0;
    }
    const json* parameters = findMember(signature, "parameters");
    if (parameter < 0 || parameters == nullptr || !parameters->is_array() ||
        static_cast<size_t>(parameter) >= parameters->size()) {
        return true;
    }
    const json* part = findMember((*parameters)[static_cast<size_t>(parameter)], "label");
    if (part == nullptr) return true;
    if (part->is_string()) {
        // A substring of the signature's label; looked for inside the parentheses first.
        const std::string& needle = part->get_ref<const std::string&>();
        if (needle.empty()) return true;
        const size_t open = tip.text.find('(');
        // The function's name may contain the parameter's: in "s(s string)" the needle "s" is
        // found at 2, after the parenthesis, not at 0.
        size_t at = tip.text.find(needle, open == std::string::npos ? 0 : open);
        if (at == std::string::npos) at = tip.text.find(needle);
        if (at == std::string::npos) return true;
        tip.highlightStart = at;
        tip.highlightEnd = at + needle.size();
        return true;
    }
    // [start, end) in UTF-16 units of the label.
    if (!part->is_array() || part->size() != 2 || !(*part)[0].is_number_unsigned() ||
        !(*part)[1].is_number_unsigned()) {
        return true;
    }
    const size_t startUnits = (*part)[0].get<size_t>();
    const size_t endUnits = (*part)[1].get<size_t>();
    if (endUnits <= startUnits) return true;
    // The tip counts bytes, so the units are converted: in "é(x)" the range [2, 3] becomes bytes 3
    // to 4, as é is one unit but two bytes.
    const size_t start = byteOffsetOfUnits(tip.text, startUnits);
    const size_t end = byteOffsetOfUnits(tip.text, endUnits);
    if (end > start) {
        tip.highlightStart = start;
        tip.highlightEnd = end;
    }
    return true;
}

bool answerStillFits(const AskedAt& asked, intptr_t currentDocument, intptr_t currentCaret,
                     std::string_view typedAhead) {
    if (currentDocument != asked.document) return false;
    const intptr_t moved = currentCaret - asked.caret;
    // A caret that moved back is refused here, which also keeps the cast to size_t below from
    // wrapping.
    if (moved < 0 || moved > kMaxTypedAhead) return false;
    // The bytes must cover the whole move: asked at 10 and now at 13, "Pri" fits, while "Pr" is
    // too short and "Pr(" fails the identifier test. An unmoved caret needs an empty typedAhead.
    if (typedAhead.size() != static_cast<size_t>(moved)) return false;
    for (char byte : typedAhead) {
        if (!isIdentifierByte(static_cast<unsigned char>(byte))) return false;
    }
    return true;
}
