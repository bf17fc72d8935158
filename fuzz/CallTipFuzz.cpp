// A document and a caret -> the call-tip window, the unmatched "(" and the identifier gocode is asked
// about. Input: byte 0 is a signed shift, the caret stands that many bytes before the document's end
// (a negative shift puts it past the end, where the view gives NULs); the rest is the document.

#include "FuzzInput.h"

#include "completion/CompletionScan.h"

#include <cstring>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const intptr_t shift = static_cast<int8_t>(data[0]);
    const char* document = reinterpret_cast<const char*>(data + 1);
    const intptr_t documentBytes = static_cast<intptr_t>(size - 1);
    const intptr_t caret = documentBytes - shift;

    const CallTipWindow window = callTipWindow(caret);
    if (window.bufferBytes == 0) {
        FUZZ_CHECK(caret <= 0);
        return 0;
    }
    FUZZ_CHECK(window.end == caret);
    FUZZ_CHECK(window.first >= 1);  // position 0 never belongs to the window
    FUZZ_CHECK(window.first <= window.end);
    FUZZ_CHECK(window.bufferBytes <= kCallTipBufferBytes);
    FUZZ_CHECK(static_cast<intptr_t>(window.bufferBytes) == window.end - window.first + 1);

    // What SCI_GETTEXTRANGE gives: the window's bytes, NULs past the document's end, then a NUL.
    std::vector<char> buffer(window.bufferBytes, '\0');
    for (intptr_t position = window.first; position < window.end && position < documentBytes; ++position) {
        buffer[static_cast<size_t>(position - window.first)] = document[position];
    }
    const size_t count = window.bufferBytes - 1;
    CallTipTarget target{-1, -1, "untouched"};
    if (!findCallTipTarget(buffer.data(), count, window.first, target)) return 0;

    // The "(" lies inside the window, before the caret, and nothing after it closes it.
    FUZZ_CHECK(target.parenPosition >= window.first && target.parenPosition < window.end);
    const size_t paren = static_cast<size_t>(target.parenPosition - window.first);
    FUZZ_CHECK(buffer[paren] == '(');
    long open = 0;
    for (size_t index = count; index > paren + 1; --index) {
        if (buffer[index - 1] == ')') ++open;
        if (buffer[index - 1] == '(') --open;
        FUZZ_CHECK(open >= 0);
    }

    // gocode's offset is right after the identifier, which ends at the last identifier byte before
    // the "(" and starts at the window's first byte or after a byte that is not an identifier byte.
    FUZZ_CHECK(target.queryOffset > window.first && target.queryOffset <= target.parenPosition);
    const size_t end = static_cast<size_t>(target.queryOffset - window.first);
    FUZZ_CHECK(isIdentifierByte(static_cast<unsigned char>(buffer[end - 1])));
    for (size_t index = end; index < paren; ++index) {
        FUZZ_CHECK(!isIdentifierByte(static_cast<unsigned char>(buffer[index])));
    }
    FUZZ_CHECK(!target.identifier.empty() && target.identifier.size() <= end);
    const size_t start = end - target.identifier.size();
    FUZZ_CHECK(std::memcmp(buffer.data() + start, target.identifier.data(), target.identifier.size()) == 0);
    for (const char byte : target.identifier) FUZZ_CHECK(isIdentifierByte(static_cast<unsigned char>(byte)));
    FUZZ_CHECK(start == 0 || !isIdentifierByte(static_cast<unsigned char>(buffer[start - 1])));
    return 0;
}
