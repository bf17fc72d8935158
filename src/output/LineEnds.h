#pragma once
// Line-end conversion for the output window's edit control; plain C++, no Windows headers.

#include <string>

// Every LF becomes CR LF (so CR LF becomes CR CR LF) and a CR LF is added at the end. When memory
// or the string length limit runs out, the text becomes empty.
void convertLineEnds(std::wstring& text);
