#include "output/SourceJump.h"

#include "host/NppHost.h"
#include "lsp/Positions.h"

#include <algorithm>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

bool isFileOnDisk(const std::wstring& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

namespace {

// The line's text without its line end.
std::string lineContent(const NppHost& host, LRESULT line) {
    const LRESULT length = host.sendToMainView(SCI_GETLINE, static_cast<WPARAM>(line), 0);
    if (length <= 0) return std::string();
    std::vector<char> bytes(static_cast<std::size_t>(length) + 1, '\0');
    host.sendToMainView(SCI_GETLINE, static_cast<WPARAM>(line), reinterpret_cast<LPARAM>(bytes.data()));
    std::size_t content = static_cast<std::size_t>(length);
    while (content > 0 && (bytes[content - 1] == '\n' || bytes[content - 1] == '\r')) --content;
    return std::string(bytes.data(), content);
}

// Opens the file and puts the caret on the line (from 0) at the byte offset the line's text gives.
bool openAndPlace(const NppData& editor, const std::wstring& path, std::size_t line,
                  const std::function<std::size_t(std::string_view lineText)>& offsetIn) {
    // A missing file would make the editor ask whether to create it: a prompt nobody asked for.
    if (editor.mainWindow == nullptr || !isFileOnDisk(path)) return false;
    const NppHost host(editor);
    if (host.sendToHost(NPPM_DOOPEN, 0, reinterpret_cast<LPARAM>(path.c_str())) == FALSE) return false;
    if (host.mainViewBuffer() == 0) return true;  // shown in the second view: its caret is not the main view's

    LRESULT lineIndex = static_cast<LRESULT>(line);
    LRESULT start = host.sendToMainView(SCI_POSITIONFROMLINE, static_cast<WPARAM>(lineIndex), 0);
    if (start < 0) {
        // A line past the document's end (the file changed since the command ran): its last line.
        lineIndex = host.sendToMainView(SCI_LINEFROMPOSITION,
                                        static_cast<WPARAM>(host.sendToMainView(SCI_GETLENGTH)), 0);
        start = std::max<LRESULT>(host.sendToMainView(SCI_POSITIONFROMLINE, static_cast<WPARAM>(lineIndex), 0), 0);
    }
    const std::string text = lineContent(host, lineIndex);
    const LRESULT offset = static_cast<LRESULT>(std::min(offsetIn(text), text.size()));
    host.sendToMainView(SCI_ENSUREVISIBLE, static_cast<WPARAM>(lineIndex), 0);
    host.sendToMainView(SCI_GOTOPOS, static_cast<WPARAM>(start + offset), 0);
    host.sendToMainView(SCI_SCROLLCARET);
    SetFocus(editor.mainView);  // the previous focus is not needed
    return true;
}

}  // namespace

bool openSourceLocation(const NppData& editor, const std::wstring& path, int line, int column) {
    return openAndPlace(editor, path, static_cast<std::size_t>(std::max(line, 1) - 1),
                        [column](std::string_view) { return static_cast<std::size_t>(std::max(column, 1) - 1); });
}

bool openSourceAtUnits(const NppData& editor, const std::wstring& path, std::size_t line, std::size_t units) {
    return openAndPlace(editor, path, line, [units](std::string_view text) { return byteOffsetOfUnits(text, units); });
}
