#pragma once
// Decodes one UTF-8 byte stream that arrives in pieces (pipe reads) into UTF-16, as
// MultiByteToWideChar(CP_UTF8, 0) decodes the whole stream at once: invalid bytes become U+FFFD,
// NUL units are kept, and a sequence split between two pieces decodes as one character.

#include <cstddef>
#include <string>

class Utf8StreamDecoder {
public:
    // Appends the decoding of the piece to text; a sequence its end may cut (three bytes at most)
    // is held back until the next piece.
    void append(const char* bytes, size_t count, std::wstring& text);
    // Decodes whatever is held back, as the end of the stream.
    void finish(std::wstring& text);

private:
    std::string held_;    // the last piece's last bytes, when a sequence may run on past them
    std::string joined_;  // scratch: the held bytes, then the piece
};
