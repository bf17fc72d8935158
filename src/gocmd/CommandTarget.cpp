#include "gocmd/CommandTarget.h"

namespace {

std::string_view trimmed(std::string_view text) {
    const char* const blanks = " \t\r\v\f";
    const size_t first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos) return std::string_view();
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

bool startsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

// A whole-line comment that keeps the file out of every build: "//go:build ignore", or a
// "// +build" line whose only option is "ignore".
bool isIgnoreLine(std::string_view line) {
    if (startsWith(line, "//go:build")) {
        const std::string_view rest = line.substr(10);
        return !rest.empty() && (rest[0] == ' ' || rest[0] == '\t') && trimmed(rest) == "ignore";
    }
    const std::string_view comment = trimmed(line.substr(2));
    if (!startsWith(comment, "+build")) return false;
    const std::string_view rest = comment.substr(6);
    return !rest.empty() && (rest[0] == ' ' || rest[0] == '\t') && trimmed(rest) == "ignore";
}

// A byte of a Go identifier, a multi-byte character's included.
bool isIdentifierByte(char c) {
    const auto b = static_cast<unsigned char>(c);
    return b == '_' || (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9') || b >= 0x80;
}

// What follows the blank space and comments at the start of a Go file's text (a UTF-8 byte order
// mark first, as go reads it, which an editor may have saved): its package clause. Each "//"
// comment that stands on a line of its own is handed to lineComment on the way, trimmed.
std::string_view pastFileHeader(std::string_view text,
                                const std::function<void(std::string_view)>& lineComment = nullptr) {
    if (startsWith(text, "\xEF\xBB\xBF")) text.remove_prefix(3);
    bool inBlockComment = false;
    while (!text.empty()) {
        const size_t newline = text.find('\n');
        std::string_view line = trimmed(text.substr(0, newline));
        bool wholeLine = true;  // a directive counts only as a line of its own
        while (!line.empty()) {
            if (inBlockComment) {
                const size_t close = line.find("*/");
                if (close == std::string_view::npos) break;
                inBlockComment = false;
                line = trimmed(line.substr(close + 2));
                wholeLine = false;
            } else if (startsWith(line, "//")) {
                if (wholeLine && lineComment) lineComment(line);
                break;
            } else if (startsWith(line, "/*")) {
                inBlockComment = true;
                line = line.substr(2);
            } else {
                return text.substr(static_cast<size_t>(line.data() - text.data()));
            }
        }
        text = newline == std::string_view::npos ? std::string_view() : text.substr(newline + 1);
    }
    return std::string_view();
}

wchar_t asciiLower(wchar_t c) { return c >= L'A' && c <= L'Z' ? static_cast<wchar_t>(c - L'A' + L'a') : c; }

bool sameFolder(std::wstring_view a, std::wstring_view b) {
    while (!a.empty() && a.back() == L'\\') a.remove_suffix(1);
    while (!b.empty() && b.back() == L'\\') b.remove_suffix(1);
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (asciiLower(a[i]) != asciiLower(b[i])) return false;
    }
    return true;
}

}  // namespace

std::wstring folderOf(const std::wstring& path) {
    const size_t slash = path.rfind(L'\\');
    return slash == std::wstring::npos ? path : path.substr(0, slash);
}

bool excludedByIgnoreConstraint(std::string_view head) {
    bool ignored = false;
    pastFileHeader(head, [&ignored](std::string_view line) { ignored = ignored || isIgnoreLine(line); });
    return ignored;
}

std::string packageClauseName(std::string_view head) {
    std::string_view rest = pastFileHeader(head);
    if (!startsWith(rest, "package") || (rest.size() > 7 && isIdentifierByte(rest[7]))) return std::string();
    rest = pastFileHeader(rest.substr(7));
    size_t length = 0;
    while (length < rest.size() && isIdentifierByte(rest[length])) ++length;
    if (length == 0 || (rest[0] >= '0' && rest[0] <= '9')) return std::string();
    return std::string(rest.substr(0, length));
}

bool gopathListHoldsTree(std::wstring_view gopathList, std::wstring_view tree) {
    // Entries are split at ';' outside double quotes, and the quotes dropped, as the go command does.
    std::wstring entry;
    bool quoted = false;
    for (size_t i = 0; i <= gopathList.size(); ++i) {
        if (i == gopathList.size() || (gopathList[i] == L';' && !quoted)) {
            if (!entry.empty() && sameFolder(entry, tree)) return true;
            entry.clear();
        } else if (gopathList[i] == L'"') {
            quoted = !quoted;
        } else {
            entry += gopathList[i];
        }
    }
    return false;
}

GopathPlan planGopath(const std::wstring& tree, const std::wstring& editorGopath, bool runsProgram) {
    GopathPlan plan;
    if (tree.empty()) return plan;
    if (editorGopath.empty()) {
        plan.setEditorGopath = !runsProgram;
    } else if (!gopathListHoldsTree(editorGopath, tree)) {
        plan.childGopath = tree + L";" + editorGopath;
    }
    return plan;
}

CommandTarget chooseCommandTarget(const std::wstring& filePath, bool runsProgram, const FileSurroundings& around) {
    CommandTarget target;
    target.directory = folderOf(filePath);
    // GO111MODULE is compared as the go command compares it: only "off" turns module mode off.
    if (around.go111module != L"off" && around.holdsGoMod) {
        for (const std::wstring& folder : enclosingFolders(target.directory)) {
            if (around.holdsGoMod(folder)) {
                target.moduleRoot = folder;
                break;
            }
        }
    }
    if (!target.moduleRoot.empty()) {
        target.mode = GoMode::kModule;
    } else {
        splitAtSrc(target.directory, target.tree, target.package);
        target.mode = target.tree.empty() ? GoMode::kNeither : GoMode::kGopath;
    }

    if (runsProgram) {
        // In a module the folder's package is the program; a file the build leaves out is one by itself.
        target.runsFileAlone = target.mode != GoMode::kModule || excludedByIgnoreConstraint(around.head);
        target.argument = target.runsFileAlone ? filePath : L".";
    } else if (target.mode == GoMode::kModule) {
        target.argument = L".";
    } else {
        target.argument = target.package;
    }
    return target;
}
