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
