/*
 * Turns adapter data into the texts of the debug window and divides its height among the parts.
 * The functions keep no state and call no window API. Row texts are shortened and flattened, while
 * the detail texts keep the full path or value.
 */
#include "debug/DebugView.h"

#include <algorithm>

namespace {

constexpr std::string_view kEllipsis = "\xE2\x80\xA6";  // U+2026

// UTF-8 bytes of the form 10xxxxxx continue a character, so counting the other bytes counts code
// points.
bool isContinuationByte(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) == 0x80; }

std::string oneLine(std::string text) {
    std::replace_if(text.begin(), text.end(), [](char c) { return c == '\r' || c == '\n' || c == '\t'; }, ' ');
    return text;
}

std::string withType(std::string line, const Variable& variable) {
    if (!variable.type.empty()) line += " (" + variable.type + ")";
    return line;
}

}  // namespace

std::string cutAtBound(std::string_view text, std::size_t bound) {
    std::size_t characters = 0;
    for (std::size_t at = 0; at < text.size(); ++at) {
        if (isContinuationByte(text[at])) continue;
        // Tested only where a further character starts, so a text of exactly `bound` characters
        // comes back without the ellipsis. With bound 2, "abc" gives "ab…" and "ab" stays whole.
        if (characters == bound) return std::string(text.substr(0, at)) + std::string(kEllipsis);
        ++characters;
    }
    return std::string(text);
}

std::string threadLine(int id, const std::string& name) {
    std::string line = std::to_string(id);
    if (!name.empty()) line += ": " + name;
    return line;
}

std::string frameLine(const StackFrame& frame) {
    if (frame.path.empty()) return frame.name;
    const std::size_t slash = frame.path.find_last_of("/\\");
    const std::string file = slash == std::string::npos ? frame.path : frame.path.substr(slash + 1);
    return frame.name + "  " + file + ":" + std::to_string(frame.line);
}

std::string frameDetail(const StackFrame& frame) {
    if (frame.path.empty()) return frame.name;
    return frame.name + "\n" + frame.path + ":" + std::to_string(frame.line);
}

std::string variableLine(const Variable& variable, std::size_t bound) {
    // Cutting first spares flattening a long value; the name and type are not counted in the
    // bound.
    return withType(oneLine(variable.name) + " = " + oneLine(cutAtBound(variable.value, bound)), variable);
}

std::string variableDetail(const Variable& variable) {
    return withType(variable.name + " = " + variable.value, variable);
}

DebugLayout layoutDebugWindow(int height, int threadsHeight, int detailHeight) {
    // std::clamp needs its upper limit to be no less than 0.
    height = std::max(height, 0);
    DebugLayout layout;
    layout.threads = {0, std::clamp(threadsHeight, 0, height)};
    const int belowThreads = height - layout.threads.height;
    // In a short area the drop-down takes its height first, then the details; the trees get what
    // is left.
    layout.detail.height = std::clamp(detailHeight, 0, belowThreads);
    layout.detail.top = height - layout.detail.height;
    const int between = belowThreads - layout.detail.height;
    // For heights 300, 20 and 40, between is 240: frames get 96 from 20, variables 144 from 116,
    // ending at the details' top, 260. The division's remainder goes to the variables.
    layout.frames = {layout.threads.height, between * 2 / 5};
    layout.variables = {layout.frames.top + layout.frames.height, between - layout.frames.height};
    return layout;
}
