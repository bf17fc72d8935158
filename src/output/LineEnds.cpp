/*
 * Puts a CR before each LF of a text and tests what the text's last line ends with.
 * convertLineEnds works on a copy from lineFeedsConverted and swaps it in only when complete.
 */
#include "output/LineEnds.h"

#include <algorithm>
#include <new>
#include <stdexcept>

std::wstring lineFeedsConverted(std::wstring_view piece) {
    // One pass into a new string: replacing in place would move the tail once per LF.
    const auto lineFeeds = static_cast<std::wstring::size_type>(std::count(piece.begin(), piece.end(), L'\n'));
    std::wstring converted;
    // Subtracting keeps the sum from overflowing. The 2 spare units hold the CR LF that
    // convertLineEnds appends: "a\nb" reserves 3 + 1 + 2 = 6.
    if (lineFeeds + 2 > converted.max_size() - piece.size()) throw std::length_error("converted text too long");
    converted.reserve(piece.size() + lineFeeds + 2);
    for (const wchar_t unit : piece) {
        if (unit == L'\n') converted.push_back(L'\r');
        converted.push_back(unit);
    }
    return converted;
}

void convertLineEnds(std::wstring& text) {
    try {
        std::wstring converted = lineFeedsConverted(text);
        converted.append(L"\r\n");
        text.swap(converted);
    } catch (const std::bad_alloc&) {
        text.clear();
    } catch (const std::length_error&) {
        text.clear();
    }
}

bool lastLineEndsWith(std::wstring_view text, std::wstring_view line) {
    const auto blank = [](wchar_t unit) { return unit == L' ' || unit == L'\t' || unit == L'\r' || unit == L'\n'; };
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    if (line.empty() || text.size() < line.size() || text.substr(text.size() - line.size()) != line) return false;
    if (text.size() == line.size()) return true;
    // The unit before the match must be blank, so "book" does not end with the line "ok".
    const wchar_t before = text[text.size() - line.size() - 1];
    return blank(before);
}
