/*
 * Scans bytes backwards from the caret for the word being typed and the call around it, and plans
 * the reads that supply those bytes. The first position from callTipWindow is what
 * findCallTipTarget takes as windowStart to turn buffer indexes into document positions. The
 * remaining functions pick or join candidate texts for display and map a view position to a file
 * offset. No state is kept between calls.
 */
#include "completion/CompletionScan.h"

#include <algorithm>
#include <cstdint>

int countWordPrefix(const char* line, size_t lineBytes, intptr_t caretIndex) {
    if (caretIndex <= 0) return 0;
    // The test above must come first: a negative index cast to size_t would become huge and be
    // clamped to the line's end.
    size_t index = std::min(static_cast<size_t>(caretIndex), lineBytes);
    int count = 0;
    while (index > 0 && isIdentifierByte(static_cast<unsigned char>(line[index - 1]))) {
        --index;
        ++count;
    }
    return count;
}

CurLineRead decideCurLineRead(intptr_t answeredSize) {
    if (answeredSize <= 0 || answeredSize > kMaxCurLineBytes) return CurLineRead{false, 0, 0};
    const size_t size = static_cast<size_t>(answeredSize);
    return CurLineRead{true, size + 1, size};
}

CallTipWindow callTipWindow(intptr_t caret) {
    if (caret <= 0) return CallTipWindow{0, 0, 0};
    const intptr_t n = std::min<intptr_t>(caret, kCallTipBufferBytes);
    // Caret 5 gives [1, 5) with 5 buffer bytes; caret 2000 gives [977, 2000) with 1024. Caret 1
    // gives an empty window.
    return CallTipWindow{caret - n + 1, caret, static_cast<size_t>(n)};
}

bool findCallTipTarget(const char* bytes, size_t count, intptr_t windowStart, CallTipTarget& target) {
    const auto identifierAt = [bytes](size_t index) { return isIdentifierByte(static_cast<unsigned char>(bytes[index])); };
    size_t paren = count;  // count: not found
    int depth = 0;
    for (size_t index = count; index > 0; --index) {
        const char byte = bytes[index - 1];
        // Going back through "f(a, g(b), ", the ")" raises depth to 1, the "(" of g returns it to
        // 0, and the "(" of f makes it -1, which is the unmatched one.
        if (byte == '(' && --depth < 0) {
            paren = index - 1;
            break;
        }
        if (byte == ')') ++depth;
    }
    if (paren == count) return false;
    // Bytes that cannot be in an identifier are skipped first, so "Println (" still finds Println.
    size_t end = paren;  // one past the identifier's last byte
    while (end > 0 && !identifierAt(end - 1)) --end;
    if (end == 0) return false;
    size_t start = end - 1;
    while (start > 0 && identifierAt(start - 1)) --start;
    target.parenPosition = windowStart + static_cast<intptr_t>(paren);
    target.queryOffset = windowStart + static_cast<intptr_t>(end);
    target.identifier.assign(bytes + start, end - start);
    return true;
}

bool findCallTipText(const std::vector<Candidate>& candidates, const std::wstring& identifier, std::wstring& tip) {
    constexpr std::wstring_view kFunc = L"func";
    for (const Candidate& candidate : candidates) {
        if (candidate.name != identifier) continue;
        // substr shortens to what is there, so a type shorter than "func" simply fails to match.
        // "func(a int) string" gives the tip "(a int) string".
        if (std::wstring_view(candidate.type).substr(0, kFunc.size()) != kFunc) continue;
        tip = candidate.type.substr(kFunc.size());
        return true;
    }
    return false;
}

std::wstring buildListText(const std::vector<Candidate>& candidates) {
    size_t length = 0;
    for (const Candidate& candidate : candidates) length += candidate.name.size() + 1;
    std::wstring text;
    text.reserve(length);
    // The separator goes by position, not by what the text holds so far: empty names count too.
    for (size_t i = 0; i < candidates.size(); ++i) {
        if (i != 0) text += L'\n';
        text += candidates[i].name;
    }
    return text;
}

int fileOffset(int viewPosition, intptr_t encoding) {
    constexpr intptr_t kUtf8WithBom = 1, kUtf16BeWithBom = 2, kUtf16LeWithBom = 3, kUtf16BeNoBom = 6,
                       kUtf16LeNoBom = 7;
    constexpr int kBomBytes = 3;
    switch (encoding) {
    case kUtf8WithBom:
        // Compared before adding, because the sum could overflow int; position 10 becomes 13.
        return viewPosition > INT32_MAX - kBomBytes ? -1 : viewPosition + kBomBytes;
    case kUtf16BeWithBom: case kUtf16LeWithBom: case kUtf16BeNoBom: case kUtf16LeNoBom:
        return -1;
    default:
        return viewPosition;
    }
}
