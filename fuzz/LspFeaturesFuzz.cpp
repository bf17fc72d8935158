// What the language features take from the server: diagnostics placed on a document's bytes and
// moved with edits, the text a hover answer shows, a definition's target, a file address's path.
// Input: a JSON text, a NUL, then the document's text (also read as a file address).

#include "FuzzInput.h"

#include "definition/DefinitionAnswer.h"
#include "diagnostics/Diagnostics.h"
#include "hover/HoverText.h"
#include "lsp/Locations.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

using nlohmann::json;

// Empty text counts as 0 lines, and a trailing LF counts one more: "a\n" gives 2.
size_t lineCount(const std::string& text) { return text.empty() ? 0 : std::count(text.begin(), text.end(), '\n') + 1; }

void checkMarks(const std::vector<DiagnosticMark>& marks, size_t size) {
    for (const DiagnosticMark& mark : marks) FUZZ_CHECK(mark.start < mark.end && mark.end <= size);
}

void checkDiagnostics(const json& value, const std::string& text) {
    std::string uri;
    std::vector<ServerDiagnostic> diagnostics;
    // The value is tried as the whole notification first, then as its diagnostics list alone, so a
    // bare JSON array gets through too.
    if (!readPublishedDiagnostics(value, uri, diagnostics) &&
        !readPublishedDiagnostics(json{{"uri", "file:///C:/a.go"}, {"diagnostics", value}}, uri, diagnostics)) {
        return;
    }
    std::vector<DiagnosticMark> marks = marksInText(diagnostics, text);
    // Empty text has no room for a non-empty range; in any other text no diagnostic may be
    // dropped.
    FUZZ_CHECK(text.empty() ? marks.empty() : marks.size() == diagnostics.size());
    checkMarks(marks, text.size());
    // Edits taken from the text's bytes: the marks stay ranges of the edited text.
    size_t size = text.size();
    // Each byte pair makes one edit, at most eight. In a 10-byte text the pair "Ac" (65, 99) gives
    // position 65 % 11 = 10, the end; 99 is odd, so it inserts 99 % 8 = 3 bytes and size becomes
    // 13. Only the size is tracked, the text itself stays as it was.
    for (size_t i = 0; i + 1 < text.size() && i < 16; i += 2) {
        const size_t position = size == 0 ? 0 : static_cast<unsigned char>(text[i]) % (size + 1);
        const bool insert = (text[i + 1] & 1) != 0;
        size_t length = static_cast<unsigned char>(text[i + 1]) % 8;
        // A deletion stops at the end of the text; without this the unsigned size could wrap below
        // zero.
        if (!insert) length = std::min(length, size - position);
        moveMarks(marks, insert ? TextEdit::kInserted : TextEdit::kDeleted, position, length);
        size = insert ? size + length : size - length;
        // Marks must stay non-empty, so one whose bytes are all deleted has to leave the list.
        checkMarks(marks, size);
    }
    // The step grows with the position (0, 1, 2, 3, 4, 6, 8, 11), which keeps long texts cheap.
    for (size_t position = 0; position <= size; position += 1 + position / 4) {
        FUZZ_CHECK(lineCount(diagnosticTipAt(marks, position, true)) <= kMaxDiagnosticTipLines);
    }
}

void checkHover(const json& result) {
    const std::string tip = hoverTipText(result);
    FUZZ_CHECK(lineCount(tip) <= kMaxHoverLines);
    FUZZ_CHECK(tip.empty() || (tip.front() != '\n' && tip.back() != '\n'));
}

void checkPath(const std::string& uri) {
    const std::string path = windowsPathOfFileUri(uri);
    // An empty path means the address was turned down; anything else must be a drive or UNC path.
    if (path.empty()) return;
    FUZZ_CHECK(path.find('/') == std::string::npos && path.find('\0') == std::string::npos);
    const bool unc = path.size() > 2 && path[0] == '\\' && path[1] == '\\';
    const bool drive = path.size() >= 3 && path[1] == ':' && path[2] == '\\';
    FUZZ_CHECK(unc || drive);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    const size_t cut = input.find('\0');
    const std::string jsonText = input.substr(0, cut);
    const std::string text = cut == std::string::npos ? std::string() : input.substr(cut + 1);
    // Both halves are tried as addresses before parsing, so input that is not JSON still tests
    // this.
    checkPath(text);
    checkPath(jsonText);
    // With exceptions off, a syntax error gives a discarded value.
    const json value = json::parse(jsonText, nullptr, false);
    if (value.is_discarded()) return 0;
    checkDiagnostics(value, text);
    checkHover(value);
    checkHover(json{{"contents", value}});
    DefinitionTarget target;
    if (firstDefinitionTarget(value, target)) FUZZ_CHECK(!target.uri.empty());
    return 0;
}
