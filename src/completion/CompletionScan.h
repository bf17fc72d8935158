#pragma once
// The pure decisions of the completion engine, on the editing view's UTF-8 bytes: identifier bytes,
// the word prefix, the SCI_GETCURLINE buffer, the call-tip window and scan, and the texts it shows.

#include "completion/GocodeClient.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// ASCII letters, digits, "_" and every byte with its top bit set (the bytes of multi-byte UTF-8).
constexpr bool isIdentifierByte(unsigned char byte) {
    return (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9') ||
           byte == '_' || byte >= 0x80;
}

// The identifier bytes just left of caretIndex in a line of lineBytes bytes; the caret is clamped
// into the line, so nothing outside it is read.
int countWordPrefix(const char* line, size_t lineBytes, intptr_t caretIndex);

// Lines whose answered size exceeds this are not read; the word prefix is then 0.
constexpr intptr_t kMaxCurLineBytes = 4000;

// How to read the caret's line after SCI_GETCURLINE(0, 0) answered answeredSize. Older components
// answer the size with the NUL and write at most wParam bytes including it; current ones answer it
// without the NUL and write wParam bytes and then a NUL. A buffer one byte longer than the answer,
// with wParam = the answer, holds either.
struct CurLineRead {
    bool read;           // false: do not read, the prefix is 0
    size_t bufferBytes;  // zero-filled buffer to hand over
    uintptr_t wParam;    // the length passed with it
};
CurLineRead decideCurLineRead(intptr_t answeredSize);

// The word prefix through a SCI_GETCURLINE sender: getCurLine(wParam, buffer) returns the answer.
template <class GetCurLine>
int readWordPrefix(GetCurLine&& getCurLine) {
    const CurLineRead plan = decideCurLineRead(getCurLine(uintptr_t{0}, static_cast<char*>(nullptr)));
    if (!plan.read) return 0;
    std::vector<char> buffer(plan.bufferBytes, '\0');
    const intptr_t caretIndex = getCurLine(plan.wParam, buffer.data());
    return countWordPrefix(buffer.data(), static_cast<size_t>(plan.wParam), caretIndex);
}

// The bytes before the caret that the call tip looks at: [first, end), in a buffer of bufferBytes
// (the window plus its NUL). At most 1023 bytes, never position 0; bufferBytes 0 means stop.
struct CallTipWindow {
    intptr_t first;
    intptr_t end;
    size_t bufferBytes;
};
constexpr size_t kCallTipBufferBytes = 1024;
CallTipWindow callTipWindow(intptr_t caret);

// What the call tip asks gocode about: the unmatched "(" and the identifier in front of it.
struct CallTipTarget {
    intptr_t parenPosition;  // document position of the unmatched "("
    intptr_t queryOffset;    // document position right after the identifier
    std::string identifier;  // its UTF-8 bytes
};

// Scans the window's bytes (windowStart is the document position of bytes[0]) from the caret back.
// Parentheses count wherever they stand, in literals and comments too. False: no call tip.
bool findCallTipTarget(const char* bytes, size_t count, intptr_t windowStart, CallTipTarget& target);

// The first candidate named identifier whose type begins with "func"; tip is that type without it.
bool findCallTipText(const std::vector<Candidate>& candidates, const std::wstring& identifier, std::wstring& tip);

// The candidates' names joined by line feeds, with no separator at the end.
std::wstring buildListText(const std::vector<Candidate>& candidates);

// The byte offset in the saved file of a view position, from the document's encoding as
// NPPM_GETBUFFERENCODING answers it: UTF-8 with a byte-order mark is 3 bytes further on disk; a
// UTF-16 file is nothing gocode can read (-1: ask nothing). Other encodings count as in the view.
int fileOffset(int viewPosition, intptr_t encoding);
