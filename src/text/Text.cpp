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

std::wstring quotedCommandLineArgument(std::wstring_view argument) {
    std::wstring quoted = L"\"";
    size_t backslashes = 0;  // in a row, just before the unit at hand
    for (const wchar_t unit : argument) {
        if (unit == L'\\') {
            ++backslashes;
        } else {
            // Backslashes count as escapes only before a double quote: there they are doubled, and
            // the quote itself gets one.
            if (unit == L'"') quoted.append(backslashes + 1, L'\\');
            backslashes = 0;
        }
        quoted.push_back(unit);
    }
    quoted.append(backslashes, L'\\');  // so that the closing quote is not taken as escaped
    quoted.push_back(L'"');
    return quoted;
}

std::wstring commandLineArgument(std::wstring_view argument) {
    if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring_view::npos) return std::wstring(argument);
    return quotedCommandLineArgument(argument);
}
