#include "completion/EngineChoice.h"

#include "text/Text.h"

namespace {

std::wstring unquoted(std::wstring entry) {
    if (entry.size() >= 2 && entry.front() == L'"' && entry.back() == L'"') entry = entry.substr(1, entry.size() - 2);
    return entry;
}

std::wstring joined(const std::wstring& directory, const wchar_t* tail) {
    if (!directory.empty() && (directory.back() == L'\\' || directory.back() == L'/')) return directory + tail;
    return directory + L"\\" + tail;
}

}  // namespace

bool isAbsoluteDirectory(const std::wstring& directory) {
    if (directory.size() >= 3 && ((directory[0] >= L'A' && directory[0] <= L'Z') || (directory[0] >= L'a' && directory[0] <= L'z')) &&
        directory[1] == L':' && (directory[2] == L'\\' || directory[2] == L'/')) {
        return true;
    }
    return directory.size() >= 3 && directory[0] == L'\\' && directory[1] == L'\\' && directory[2] != L'\\';
}

std::vector<std::wstring> goplsSearchFolders(const std::wstring& path, const std::wstring& gopath,
                                             const std::wstring& userProfile) {
    std::vector<std::wstring> folders;
    for (const std::wstring& entry : splitText(path, L";")) {
        const std::wstring folder = unquoted(entry);
        if (isAbsoluteDirectory(folder)) folders.push_back(folder);
    }
    for (const std::wstring& entry : splitText(gopath, L";")) {
        const std::wstring folder = unquoted(entry);
        if (isAbsoluteDirectory(folder)) folders.push_back(joined(folder, L"bin"));
    }
    if (isAbsoluteDirectory(userProfile)) folders.push_back(joined(userProfile, L"go\\bin"));
    return folders;
}
