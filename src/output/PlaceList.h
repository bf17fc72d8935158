#pragma once
// The lists of places the output window shows (references, implementations, callers and callees,
// problems, what a rename changed): a heading, then one line a place, FILE:LINE:COL: text, which
// parseSourceLocation reads back, so that a double-click or Enter leads there. Plain C++, no
// Windows headers.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

struct ListedPlace {
    std::wstring path;   // full path
    size_t line = 0;     // from 1
    size_t column = 0;   // in bytes from 1
    std::wstring text;   // what follows "FILE:LINE:COL: "; empty: the line ends with the column
};

// The heading, then each place on a line of its own (LF between), its file named as
// sourcePathShown names it from the folder.
std::wstring placeListText(std::wstring_view heading, std::wstring_view folder, const std::vector<ListedPlace>& places);

// A count and its noun: "1 reference", "0 references", "2 references".
std::wstring countOf(size_t count, std::wstring_view one, std::wstring_view many);
