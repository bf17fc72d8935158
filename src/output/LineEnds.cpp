/*
 * Both functions count the LFs and build the result in a second string, so the caller's text is
 * replaced only once the converted one is complete.
 */
#include "output/LineEnds.h"

#include <algorithm>
#include <new>
#include <stdexcept>

std::wstring lineFeedsConverted(std::wstring_view piece) {
    // One pass into a new string: replacing in place would move the tail once per LF.
    const auto lineFeeds = static_cast<std::wstring::size_type>(std::count(piece.begin(), piece.end(), L'\n'));
    std::wstring converted;
    // The limit is tested by subtraction because the sum reserved below could wrap. The 2 spare
    // units hold the CR LF that convertLineEnds appends: "a\nb" reserves 3 + 1 + 2 = 6, which is
    // just what "a\r\nb\r\n" takes.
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
