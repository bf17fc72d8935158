/*
 * Formats places as lines of text under a heading, and counts with their nouns.
 */
#include "output/PlaceList.h"

#include "output/SourceLocation.h"

std::wstring placeListText(std::wstring_view heading, std::wstring_view folder, const std::vector<ListedPlace>& places) {
    std::wstring text(heading);
    for (const ListedPlace& place : places) {
        // The LF goes before each place, so the text has no trailing LF and an empty list gives
        // the heading alone.
        text += L"\n" + sourcePathShown(folder, place.path) + L":" + std::to_wstring(place.line) + L":" +
                std::to_wstring(place.column);
        if (!place.text.empty()) text += L": " + place.text;
    }
    return text;
}

std::wstring countOf(size_t count, std::wstring_view one, std::wstring_view many) {
    return std::to_wstring(count) + L" " + std::wstring(count == 1 ? one : many);
}
