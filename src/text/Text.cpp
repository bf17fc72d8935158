/*
 * Splits text by walking a cursor over views of the caller's characters, and quotes text that
 * holds a blank; splitText copies each piece the cursor yields.
 */
#include "text/Text.h"

bool SplitCursor::next(std::wstring_view& piece) {
    if (done_) return false;
    const size_t found = text_.find(separator_, start_);
    if (found == std::wstring_view::npos) {
        // The rest behind the last separator is a piece too: "a;" split at ";" gives "a" and an
        // empty piece.
        piece = text_.substr(start_);
        done_ = true;
    } else {
        piece = text_.substr(start_, found - start_);
        start_ = found + separator_.size();
    }
    return true;
}

std::vector<std::wstring> splitText(std::wstring_view text, std::wstring_view separator) {
    std::vector<std::wstring> pieces;
    SplitCursor cursor(text, separator);
    std::wstring_view piece;
    while (cursor.next(piece)) pieces.emplace_back(piece);
    return pieces;
}

void quoteIfSpaced(std::wstring& text) {
    if (text.find(L' ') != std::wstring::npos) text = L'"' + text + L'"';
}
