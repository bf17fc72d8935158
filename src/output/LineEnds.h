#pragma once
// Line-end conversion for the output window's edit control; plain C++, no Windows headers.

#include <string>
#include <string_view>

// Every LF becomes CR LF (so CR LF becomes CR CR LF) and a CR LF is added at the end. When memory
// or the string length limit runs out, the text becomes empty.
void convertLineEnds(std::wstring& text);

// Every LF becomes CR LF and nothing is added: a piece of a text that goes on. Throws
// std::bad_alloc or std::length_error when memory or the string length limit runs out.
std::wstring lineFeedsConverted(std::wstring_view piece);

// Whether the text's last line (line ends and blanks after it aside) ends with `line`, standing
// at the line's start or after a blank or a tab, as go test ends its "ok  example/shop 0.1s
// coverage: 66.7% of statements".
bool lastLineEndsWith(std::wstring_view text, std::wstring_view line);
