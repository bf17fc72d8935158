#include "text/FolderPaths.h"

namespace {

void dropTrailingBackslashes(std::wstring& folder, size_t keep) {
    while (folder.size() > keep && folder.back() == L'\\') folder.pop_back();
}

}  // namespace

size_t volumeRootLength(const std::wstring& folder) {
    size_t start = 0;
    if (folder.compare(0, 4, L"\\\\?\\") == 0) {
        start = 4;
        if (folder.compare(start, 4, L"UNC\\") != 0) return folder.size() >= start + 2 && folder[start + 1] == L':'
                                                              ? start + 2 : start;
        start += 4;
    } else if (folder.compare(0, 2, L"\\\\") == 0) {
        start = 2;
    } else {
        return folder.size() >= 2 && folder[1] == L':' ? 2 : 0;
    }
    // A share: the server, a backslash, the share name.
    const size_t server = folder.find(L'\\', start);
    if (server == std::wstring::npos) return folder.size();
    const size_t share = folder.find(L'\\', server + 1);
    return share == std::wstring::npos ? folder.size() : share;
}

std::vector<std::wstring> enclosingFolders(const std::wstring& folder) {
    std::vector<std::wstring> folders;
    const size_t root = volumeRootLength(folder);
    std::wstring current = folder;
    dropTrailingBackslashes(current, root);
    if (current.empty()) return folders;
    folders.push_back(current);
    while (current.size() > root) {
        const size_t slash = current.rfind(L'\\');
        if (slash == std::wstring::npos || slash < root) break;
        current.resize(slash);
        dropTrailingBackslashes(current, root);
        if (current.empty()) break;  // a path such as \a\b has no volume to stop at
        folders.push_back(current);
    }
    return folders;
}

bool splitAtSrc(const std::wstring& folder, std::wstring& tree, std::wstring& package) {
    tree.clear();
    package.clear();
    const size_t root = volumeRootLength(folder);  // a share named "src" is no GOPATH's
    size_t start = 0;
    while (start <= folder.size()) {
        size_t end = folder.find(L'\\', start);
        if (end == std::wstring::npos) end = folder.size();
        // A "src" within the volume root is a computer's or a share's name, not a folder.
        if (folder.compare(start, end - start, L"src") == 0 && (root == 0 || start > root)) {
            // start - 1 is the separator in front of "src": the tree needs a unit before it.
            if (start < 2 || end + 1 >= folder.size()) return false;
            tree = folder.substr(0, start - 1);
            package = folder.substr(end + 1);
            return true;
        }
        start = end + 1;
    }
    return false;
}

bool isAbsoluteDirectory(std::wstring_view directory) {
    if (directory.size() >= 3 &&
        ((directory[0] >= L'A' && directory[0] <= L'Z') || (directory[0] >= L'a' && directory[0] <= L'z')) &&
        directory[1] == L':' && (directory[2] == L'\\' || directory[2] == L'/')) {
        return true;
    }
    return directory.size() >= 3 && directory[0] == L'\\' && directory[1] == L'\\' && directory[2] != L'\\';
}

std::wstring absoluteSearchFolder(std::wstring_view entry) {
    if (entry.size() >= 2 && entry.front() == L'"' && entry.back() == L'"') entry = entry.substr(1, entry.size() - 2);
    return isAbsoluteDirectory(entry) ? std::wstring(entry) : std::wstring();
}
