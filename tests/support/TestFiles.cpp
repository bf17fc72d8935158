/*
 * Wraps Win32 file calls for tests, reporting failure through return values instead of exceptions.
 * Paths go to the system as they are given. The tree functions carry on past entries that fail, so
 * a partial result can remain on disk.
 */
#include "TestFiles.h"

#include <windows.h>
#include <shlwapi.h>

#include <vector>

std::wstring programDirectory() {
    // Larger than MAX_PATH, so a program in a deep folder isn't cut short.
    std::vector<wchar_t> path(32768, L'\0');
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    const std::wstring file(path.data(), length);
    return file.substr(0, file.find_last_of(L'\\'));
}

std::wstring fixturesDirectory() { return programDirectory() + L"\\fixtures"; }

bool writeFileBytes(const std::wstring& path, const std::string& bytes) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    // WriteFile is skipped for empty content: CREATE_ALWAYS has already emptied the file, and
    // written stays 0, which equals the size.
    const BOOL ok = bytes.empty() || WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(file);
    return ok && written == bytes.size();
}

std::string readFileBytes(const std::wstring& path) {
    // Sharing for writing lets a file be read while another process still has it open for writing.
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return std::string();
    std::string bytes;
    char buffer[65536];
    DWORD read = 0;
    while (ReadFile(file, buffer, sizeof(buffer), &read, nullptr) && read > 0) bytes.append(buffer, read);
    CloseHandle(file);
    return bytes;
}

bool makeDirectories(const std::wstring& path) {
    // Past the drive's "C:\"; each CreateDirectoryW may fail because the folder is there already.
    for (size_t end = path.find(L'\\', 3); end != std::wstring::npos; end = path.find(L'\\', end + 1))
        CreateDirectoryW(path.substr(0, end).c_str(), nullptr);
    CreateDirectoryW(path.c_str(), nullptr);
    // Success is judged by the final state, so a folder that existed already counts as made. For
    // "C:\a\b\c" the loop makes C:\a and C:\a\b, and the call above makes the last.
    return PathIsDirectoryW(path.c_str()) != FALSE;
}

bool copyDirectoryTree(const std::wstring& from, const std::wstring& to) {
    CreateDirectoryW(to.c_str(), nullptr);  // result ignored: it may be there already
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileW((from + L"\\*").c_str(), &data);
    if (find == INVALID_HANDLE_VALUE) return false;
    bool ok = true;
    do {
        const std::wstring name = data.cFileName;
        // In a do-while loop, continue goes to the condition, so FindNextFileW still moves on.
        // Following "." or ".." would recurse without end.
        if (name == L"." || name == L"..") continue;
        const std::wstring source = from + L"\\" + name, target = to + L"\\" + name;
        // The copy stands before "&& ok", so it runs even after an earlier failure. One bad file
        // makes the result false but doesn't stop the rest.
        if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ok = copyDirectoryTree(source, target) && ok;
        else ok = CopyFileW(source.c_str(), target.c_str(), FALSE) && ok;
    } while (FindNextFileW(find, &data));
    FindClose(find);
    return ok;
}

void removeDirectoryTree(const std::wstring& path) {
    // Files go on the way down; the folders, deepest first, once they are empty.
    std::vector<std::wstring> stack{path};
    std::vector<std::wstring> directories;
    while (!stack.empty()) {
        const std::wstring dir = stack.back();
        stack.pop_back();
        directories.push_back(dir);
        WIN32_FIND_DATAW data;
        HANDLE find = FindFirstFileW((dir + L"\\*").c_str(), &data);
        // The folder is already in the list, so its removal is still tried.
        if (find == INVALID_HANDLE_VALUE) continue;
        do {
            const std::wstring name = data.cFileName;
            if (name == L"." || name == L"..") continue;
            const std::wstring full = dir + L"\\" + name;
            if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) stack.push_back(full);
            else DeleteFileW(full.c_str());
        } while (FindNextFileW(find, &data));
        FindClose(find);
    }
    // A folder is listed before the folders found in it, so going backwards removes children
    // before their parents.
    for (auto d = directories.rbegin(); d != directories.rend(); ++d) RemoveDirectoryW(d->c_str());
}

std::wstring makeTemporaryDirectory(const std::wstring& hint) {
    wchar_t base[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, base);
    static unsigned counter = 0;
    for (;;) {
        std::wstring dir = std::wstring(base) + L"kelto-" + hint + L"-" + std::to_wstring(GetCurrentProcessId()) +
                           L"-" + std::to_wstring(++counter);
        // Only a newly created folder is returned, so leftovers of an earlier process with the
        // same id aren't reused: a taken name moves on to the next number. Other errors end the
        // loop, as trying again could go on forever.
        if (CreateDirectoryW(dir.c_str(), nullptr)) return dir;
        if (GetLastError() != ERROR_ALREADY_EXISTS) return std::wstring();
    }
}
