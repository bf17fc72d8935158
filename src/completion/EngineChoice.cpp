/*
 * Builds the ordered list of folders in which gopls is looked for; locateGopls takes the first
 * hit, so the order of the pushes is the precedence, and duplicates are kept.
 */
#include "completion/EngineChoice.h"

#include "text/FolderPaths.h"
#include "text/Text.h"

namespace {

// Adds a backslash only where none ends the directory: "C:\go" and "bin" give "C:\go\bin", while
// "C:\" gives "C:\bin".
std::wstring joined(const std::wstring& directory, const wchar_t* tail) {
    if (!directory.empty() && (directory.back() == L'\\' || directory.back() == L'/')) return directory + tail;
    return directory + L"\\" + tail;
}

}  // namespace

std::vector<std::wstring> goplsSearchFolders(const std::wstring& path, const std::wstring& gopath,
                                             const std::wstring& userProfile) {
    std::vector<std::wstring> folders;
    for (const std::wstring& entry : splitText(path, L";")) {
        const std::wstring folder = absoluteSearchFolder(entry);
        if (!folder.empty()) folders.push_back(folder);
    }
    for (const std::wstring& entry : splitText(gopath, L";")) {
        const std::wstring folder = absoluteSearchFolder(entry);
        if (!folder.empty()) folders.push_back(joined(folder, L"bin"));
    }
    if (isAbsoluteDirectory(userProfile)) folders.push_back(joined(userProfile, L"go\\bin"));
    return folders;
}
