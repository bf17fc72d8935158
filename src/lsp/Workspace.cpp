#include "lsp/Workspace.h"

#include "text/FolderPaths.h"

#include <cstdint>

namespace {

std::wstring withBackslashes(std::wstring path) {
    for (wchar_t& c : path) {
        if (c == L'/') c = L'\\';
    }
    return path;
}

std::wstring parentOf(const std::wstring& path) {
    const size_t cut = path.find_last_of(L'\\');
    return cut == std::wstring::npos ? std::wstring() : path.substr(0, cut);
}

// UTF-16 to UTF-8, a lone surrogate as U+FFFD.
std::string utf8Of(const std::wstring& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        // Units of UTF-16 on Windows; a native build's wide text holds whole characters.
        uint32_t c = static_cast<uint32_t>(text[i]);
        const uint32_t next = i + 1 < text.size() ? static_cast<uint32_t>(text[i + 1]) : 0;
        if (c >= 0xD800 && c <= 0xDBFF && next >= 0xDC00 && next <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (next - 0xDC00);
            ++i;
        } else if ((c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) {
            c = 0xFFFD;
        }
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

void appendEncoded(std::string& uri, const std::string& bytes, bool keepColon) {
    static const char kHex[] = "0123456789ABCDEF";
    for (char ch : bytes) {
        const unsigned char b = static_cast<unsigned char>(ch);
        const bool plain = (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9') || b == '-' ||
                           b == '.' || b == '_' || b == '~' || b == '/' || (keepColon && b == ':');
        if (plain) {
            uri += ch;
        } else {
            uri += '%';
            uri += kHex[b >> 4];
            uri += kHex[b & 0xF];
        }
    }
}

// The modules a go.work uses are one workspace: its folder, when there is one above the module.
std::wstring withGoWork(const std::wstring& moduleRoot, const std::function<bool(const std::wstring&)>& fileExists) {
    const std::wstring work = goWorkFolderAbove(moduleRoot, fileExists);
    return work.empty() ? moduleRoot : work;
}

}  // namespace

std::wstring goWorkFolderAbove(const std::wstring& moduleRoot, const std::function<bool(const std::wstring&)>& fileExists) {
    // Up to the volume's root and no further: past a share's root lie other computers.
    for (const std::wstring& dir : enclosingFolders(withBackslashes(moduleRoot))) {
        if (fileExists(dir + L"\\go.work")) return dir;
    }
    return std::wstring();
}

std::wstring workspaceRootFor(const std::wstring& filePath, const std::function<bool(const std::wstring&)>& fileExists) {
    const std::wstring path = withBackslashes(filePath);
    const std::wstring folder = parentOf(path);
    // Up to the volume's root and no further: past a share's root lie other computers.
    for (const std::wstring& dir : enclosingFolders(folder)) {
        if (fileExists(dir + L"\\go.mod")) return withGoWork(dir, fileExists);
    }
    // The first folder named exactly "src" (not the file itself) splits off the GOPATH tree.
    std::wstring tree, package;
    if (splitAtSrc(path, tree, package)) return tree;
    return folder;
}

bool isModuleRoot(const std::wstring& root, const std::function<bool(const std::wstring&)>& fileExists) {
    return fileExists(withBackslashes(root) + L"\\go.mod") || fileExists(withBackslashes(root) + L"\\go.work");
}

std::string fileUri(const std::wstring& path) {
    std::wstring p = withBackslashes(path);
    std::string uri = "file://";
    if (p.size() >= 2 && p[0] == L'\\' && p[1] == L'\\') {
        const std::wstring rest = p.substr(2);
        const size_t slash = rest.find(L'\\');
        appendEncoded(uri, utf8Of(rest.substr(0, slash)), false);
        p = slash == std::wstring::npos ? std::wstring() : rest.substr(slash);
    } else {
        p = L"\\" + p;
    }
    for (wchar_t& c : p) {
        if (c == L'\\') c = L'/';
    }
    appendEncoded(uri, utf8Of(p), true);
    return uri;
}
