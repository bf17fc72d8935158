// The caret's line -> the word prefix, read through SCI_GETCURLINE the way the engine reads it.
// Input: byte 0 picks the component (bit 0: current form, else older; bit 1: the line grew between
// the size query and the read); byte 1 is a signed shift, the caret index stands that many bytes
// before the line's end; the rest is the line.

#include "FuzzInput.h"

#include "completion/CompletionScan.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The editing component's SCI_GETCURLINE. Older form: the size counts the NUL, it writes at most
// wParam bytes including the NUL. Current form: the size leaves the NUL out, it writes up to wParam
// bytes and then a NUL. Either answers the caret index it likes.
struct Component {
    std::string sizedLine;  // the line when the size is asked for
    std::string readLine;   // the line when it is read
    bool current;
    intptr_t caretIndex;

    intptr_t answer() const { return static_cast<intptr_t>(sizedLine.size() + (current ? 0 : 1)); }
    size_t fill(uintptr_t wParam, char* buffer) const {
        const size_t room = current ? wParam : (wParam == 0 ? 0 : wParam - 1);
        const size_t copied = std::min(readLine.size(), room);
        std::memcpy(buffer, readLine.data(), copied);
        buffer[copied] = '\0';
        return copied;
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const std::string line(reinterpret_cast<const char*>(data + 2), size - 2);
    const bool current = (data[0] & 1u) != 0;
    const bool grew = (data[0] & 2u) != 0;
    const intptr_t caretIndex = static_cast<intptr_t>(line.size()) - static_cast<int8_t>(data[1]);
    const Component component{line, grew ? line + line + "grown" : line, current, caretIndex};

    // The size decision: the buffer holds what either form writes, and nothing beyond it is touched.
    const CurLineRead plan = decideCurLineRead(component.answer());
    if (!plan.read) {
        FUZZ_CHECK(component.answer() <= 0 || component.answer() > kMaxCurLineBytes);
    } else {
        FUZZ_CHECK(component.answer() > 0 && component.answer() <= kMaxCurLineBytes);
        FUZZ_CHECK(plan.bufferBytes == plan.wParam + 1);
        constexpr size_t kGuardBytes = 16;
        constexpr char kGuard = '\x5A';
        std::vector<char> guarded(plan.bufferBytes + kGuardBytes, kGuard);
        component.fill(plan.wParam, guarded.data());
        for (size_t i = plan.bufferBytes; i < guarded.size(); ++i) FUZZ_CHECK(guarded[i] == kGuard);
    }

    // The prefix through the sender: the buffer it is handed is exactly bufferBytes long, so
    // AddressSanitizer reports any write past it; what was written is kept to check the count.
    std::string written;
    uintptr_t readWParam = 0;
    int calls = 0;
    const int prefix = readWordPrefix([&](uintptr_t wParam, char* buffer) -> intptr_t {
        ++calls;
        if (buffer == nullptr) return component.answer();
        readWParam = wParam;
        component.fill(wParam, buffer);
        written.assign(buffer, wParam);
        return component.caretIndex;
    });
    FUZZ_CHECK(calls == (plan.read ? 2 : 1));
    if (!plan.read) {
        FUZZ_CHECK(prefix == 0);
        return 0;
    }
    FUZZ_CHECK(readWParam == plan.wParam);

    // The prefix is the run of identifier bytes ending at the caret, clamped into the line.
    const size_t caret = caretIndex <= 0 ? 0 : std::min(static_cast<size_t>(caretIndex), written.size());
    FUZZ_CHECK(prefix >= 0 && static_cast<size_t>(prefix) <= caret);
    const size_t start = caret - static_cast<size_t>(prefix);
    for (size_t i = start; i < caret; ++i) FUZZ_CHECK(isIdentifierByte(static_cast<unsigned char>(written[i])));
    FUZZ_CHECK(start == 0 || !isIdentifierByte(static_cast<unsigned char>(written[start - 1])));
    return 0;
}
