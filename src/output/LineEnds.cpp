#include "output/LineEnds.h"

#include <algorithm>
#include <new>
#include <stdexcept>

void convertLineEnds(std::wstring& text) {
    try {
        // One pass into a new string: replacing in place would move the tail once per LF.
        const auto lineFeeds = static_cast<std::wstring::size_type>(std::count(text.begin(), text.end(), L'\n'));
        if (lineFeeds + 2 > text.max_size() - text.size()) {
            throw std::length_error("converted text too long");
        }
        std::wstring converted;
        converted.reserve(text.size() + lineFeeds + 2);
        for (const wchar_t unit : text) {
            if (unit == L'\n') converted.push_back(L'\r');
            converted.push_back(unit);
        }
        converted.append(L"\r\n");
        text.swap(converted);
    } catch (const std::bad_alloc&) {
        text.clear();
    } catch (const std::length_error&) {
        text.clear();
    }
}
