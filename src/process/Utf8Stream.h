#pragma once
// Decodes one UTF-8 byte stream that arrives in pieces (pipe reads) into UTF-16, as
// MultiByteToWideChar(CP_UTF8, 0) decodes the whole stream at once: invalid bytes become U+FFFD,
// NUL units are kept, and a sequence split between two pieces decodes as one character.

#include <cstddef>
#include <string>

class Utf8StreamDecoder {
public:
    // Appends the decoding of the piece to text. Bytes after the piece's last safe cut (below)
    // are held back until the next piece.
    void append(const char* bytes, size_t count, std::wstring& text);
    // Decodes whatever is held back, as the end of the stream.
    void finish(std::wstring& text);

private:
    std::string held_;    // the bytes after the last safe cut, a few at most
    std::string joined_;  // scratch: the held bytes followed by the start of the next piece
};

// The longest prefix of the bytes that decodes the same whatever follows it: none of its last
// three bytes is a lead byte whose sequence would run past its end. Found within the last few
// dozen bytes; a longer run of such lead bytes (no text has one) is cut before the first lead byte
// of its end whose sequence is unfinished.
size_t utf8SafeCut(const char* bytes, size_t count);
