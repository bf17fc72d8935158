// The server's copy of a document through any edits: the input's first half (up to a NUL) is the
// document, the rest a list of edits, three bytes each (where, how many bytes go, which piece
// comes), gathered as the view reports them and sent now and then. After each send the copy and the server's text (the change applied the way the server
// reads ranges) are the editor's text, and the kept line starts agree with a walk over the text.

#include "FuzzInput.h"

#include "docsync/ServerCopy.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

const char* const kPieces[] = {"", "a", "\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80", "\r\n", "\n", "\r", "x\r\ny",
                               "\xF0\x9F", "\x80"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const uint8_t* cut = static_cast<const uint8_t*>(std::memchr(data, 0, size));
    const size_t textSize = cut == nullptr ? size : static_cast<size_t>(cut - data);
    std::string view(reinterpret_cast<const char*>(data), textSize);
    ServerCopy copy(view);
    std::string server = view;
    std::vector<ByteEdit> pending;
    for (size_t i = textSize + 1; i + 3 <= size; i += 3) {
        ByteEdit edit;
        edit.position = view.empty() ? 0 : data[i] * view.size() / 255;
        edit.removed = std::min<size_t>(data[i + 1] % 9, view.size() - edit.position);
        edit.inserted = kPieces[data[i + 2] % std::size(kPieces)];
        view.replace(edit.position, edit.removed, edit.inserted);
        // Reported as the view does, gathered, and sent when the third byte's top bit says so.
        addPendingEdit(pending, edit.position, edit.removed, std::string_view());
        addPendingEdit(pending, edit.position, 0, edit.inserted);
        if ((data[i + 2] & 0x80) == 0 && i + 6 <= size) continue;
        for (const ByteEdit& gathered : pending) applyRangeChange(server, copy.apply(gathered));
        pending.clear();
        FUZZ_CHECK(copy.text() == view);
        FUZZ_CHECK(server == view);
    }
    for (size_t offset = 0; offset <= view.size(); offset += 1 + view.size() / 64) {
        const LspPosition position = positionOfOffset(view, offset);
        FUZZ_CHECK(copy.positionOf(offset) == position);
        FUZZ_CHECK(copy.offsetOf(position) == offsetOfPosition(view, position));
    }
    return 0;
}
