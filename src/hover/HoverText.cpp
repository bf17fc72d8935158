#include "hover/HoverText.h"

#include "lsp/Locations.h"

#include <vector>

namespace {

using nlohmann::json;

std::string_view trimmed(std::string_view line) {
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t' || line.back() == '\r')) line.remove_suffix(1);
    return line;
}

std::vector<std::string_view> linesOf(std::string_view text) {
    std::vector<std::string_view> lines;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

// A line opening or closing a fenced code block: three or more backticks or tildes.
bool isFence(std::string_view line) {
    line = trimmed(line);
    if (line.size() < 3) return false;
    const char mark = line[0];
    return (mark == '`' || mark == '~') && line[1] == mark && line[2] == mark;
}

bool isAsciiPunctuation(char c) {
    return (c >= '!' && c <= '/') || (c >= ':' && c <= '@') || (c >= '[' && c <= '`') || (c >= '{' && c <= '~');
}

// A paragraph line of markdown as plain text: escapes undone, the backticks of inline code
// dropped, [text](target) kept as its text, a heading's marks dropped.
std::string plainLine(std::string_view line) {
    line = trimmed(line);
    size_t hashes = 0;
    while (hashes < line.size() && line[hashes] == '#') ++hashes;
    if (hashes > 0 && hashes <= 6 && (hashes == line.size() || line[hashes] == ' ')) line = trimmed(line.substr(hashes));
    std::string plain;
    for (size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (c == '\\' && i + 1 < line.size() && isAsciiPunctuation(line[i + 1])) {
            plain += line[++i];
        } else if (c == '`') {
            continue;
        } else if (c == '[') {
            // [text](target): the text; anything else stands as written.
            const size_t close = line.find("](", i + 1);
            const size_t end = close == std::string_view::npos ? close : line.find(')', close + 2);
            if (end == std::string_view::npos) {
                plain += c;
                continue;
            }
            plain += plainLine(line.substr(i + 1, close - i - 1));
            i = end;
        } else {
            plain += c;
        }
    }
    return plain;
}

struct Block {
    bool code = false;
    std::vector<std::string> lines;
};

// The first two blocks of a text: a fenced code block is one block, blank lines part paragraphs.
std::vector<Block> firstBlocks(std::string_view text, bool isMarkdown, size_t wanted) {
    std::vector<Block> blocks;
    Block current;
    bool inFence = false;
    const auto finish = [&] {
        if (!current.lines.empty()) blocks.push_back(std::move(current));
        current = Block();
    };
    for (std::string_view line : linesOf(text)) {
        if (blocks.size() >= wanted) break;
        if (isMarkdown && isFence(line)) {
            finish();
            inFence = !inFence;
            current.code = inFence;
            continue;
        }
        if (inFence) {
            current.lines.emplace_back(line);
            continue;
        }
        if (trimmed(line).empty()) {
            finish();
            continue;
        }
        current.lines.push_back(isMarkdown ? plainLine(line) : std::string(trimmed(line)));
    }
    finish();  // an unclosed fence ends with the text
    if (blocks.size() > wanted) blocks.resize(wanted);
    return blocks;
}

// The text and kind of one MarkedString or MarkupContent.
bool contentText(const json& content, std::string& text, bool& isMarkdown) {
    if (content.is_string()) {
        text = content.get<std::string>();
        isMarkdown = true;  // a bare MarkedString is markdown
        return true;
    }
    if (!content.is_object()) return false;
    const auto value = content.find("value");
    if (value == content.end() || !value->is_string()) return false;
    const auto kind = content.find("kind");
    const auto language = content.find("language");
    if (language != content.end()) {
        // {language, value}: a code block in itself.
        text = "```\n" + value->get<std::string>() + "\n```";
        isMarkdown = true;
        return true;
    }
    text = value->get<std::string>();
    isMarkdown = kind == content.end() || !kind->is_string() || kind->get<std::string>() != "plaintext";
    return true;
}

}  // namespace

std::string firstBlockText(std::string_view text, bool isMarkdown) {
    std::vector<Block> blocks = firstBlocks(text, isMarkdown, 2);
    // Markdown: a paragraph first is the whole block; plain text has no fences, so its declaration
    // is the first paragraph and its documentation the second.
    if (isMarkdown && blocks.size() == 2 && (!blocks[0].code || blocks[1].code)) blocks.pop_back();
    std::string tip;
    size_t lines = 0;
    for (size_t b = 0; b < blocks.size(); ++b) {
        if (b > 0 && lines < kMaxHoverLines) {
            tip += '\n';  // the blank line between the declaration and the paragraph
            ++lines;
        }
        for (const std::string& line : blocks[b].lines) {
            if (lines >= kMaxHoverLines) break;
            if (!tip.empty()) tip += '\n';
            tip += line;
            ++lines;
        }
    }
    while (!tip.empty() && tip.back() == '\n') tip.pop_back();
    return tip;
}

std::string hoverTipText(const json& result) {
    if (!result.is_object()) return std::string();
    const auto contents = result.find("contents");
    if (contents == result.end()) return std::string();
    // A list of MarkedStrings reads as one markdown text, each part its own block.
    std::string text;
    bool isMarkdown = true;
    if (contents->is_array()) {
        for (const json& part : *contents) {
            std::string partText;
            bool partMarkdown = true;
            if (!contentText(part, partText, partMarkdown)) continue;
            if (!text.empty()) text += "\n\n";
            text += partText;
        }
    } else if (!contentText(*contents, text, isMarkdown)) {
        return std::string();
    }
    return firstBlockText(text, isMarkdown);
}

bool hoverRangeStart(const json& result, LspPosition& start) {
    if (!result.is_object()) return false;
    const auto range = result.find("range");
    LspPosition end;
    return range != result.end() && readRange(*range, start, end);
}
