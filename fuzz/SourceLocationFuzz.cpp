// An output line -> the source place it names, and that place's full path. Input: the line, then
// after the first NUL the command's working directory (a fixed one when absent).

#include "FuzzInput.h"

#include "output/SourceLocation.h"

#include <string>

namespace {

bool isAbsolute(const std::wstring& path) {
    const bool letter = path.size() >= 3 && ((path[0] >= L'a' && path[0] <= L'z') || (path[0] >= L'A' && path[0] <= L'Z'));
    const bool drive = letter && path[1] == L':' && path[2] == L'\\';
    return drive || (path.size() >= 2 && path[0] == L'\\' && path[1] == L'\\');
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::wstring input = fuzzinput::units(data, size);
    const size_t nul = input.find(L'\0');
    const std::wstring line = input.substr(0, nul);
    const std::wstring directory = nul == std::wstring::npos ? L"C:\\go\\src\\example" : input.substr(nul + 1);

    SourceLocation location;
    if (!parseSourceLocation(line, location)) return 0;
    FUZZ_CHECK(!location.file.empty());
    FUZZ_CHECK(location.line >= 1);
    FUZZ_CHECK(location.column >= 0);
    // The place written back in the compiler's form is read as the same place.
    std::wstring again = location.file + L":" + std::to_wstring(location.line);
    if (location.column > 0) again += L":" + std::to_wstring(location.column);
    again += L": text";
    SourceLocation reread;
    FUZZ_CHECK(parseSourceLocation(again, reread));
    FUZZ_CHECK(reread.file == location.file && reread.line == location.line && reread.column == location.column);

    // The full path has '\' separators only and no "." or ".." segment; an absolute one stays as it is.
    const std::wstring path = resolveSourcePath(directory, location.file);
    FUZZ_CHECK(path.find(L'/') == std::wstring::npos);
    // A share's root (\\server\share) stays as written, "." and ".." in it too.
    const std::wstring wrapped = path + L"\\";
    size_t from = 0;
    if (path.size() >= 2 && path[0] == L'\\' && path[1] == L'\\') {
        const size_t server = wrapped.find(L'\\', 2);
        from = wrapped.find(L'\\', server + 1);
        if (from == std::wstring::npos) from = wrapped.size();
    }
    FUZZ_CHECK(wrapped.find(L"\\.\\", from) == std::wstring::npos);
    FUZZ_CHECK(wrapped.find(L"\\..\\", from) == std::wstring::npos);
    if (isAbsolute(path)) FUZZ_CHECK(resolveSourcePath(L"D:\\elsewhere", path) == path);
    return 0;
}
