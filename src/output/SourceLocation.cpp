/*
 * Recognises a file, line and column in a printed line, makes the file a full path, decides
 * whether that path may be opened, and shortens paths for display. parseSourceLocation leaves the
 * name as printed; resolveSourcePath then gives it the backslashes and resolved segments that
 * sourcePathMayBeOpened expects. All of it is string work that never touches the disk, so a path
 * that passes need not exist.
 */
#include "output/SourceLocation.h"

#include <vector>

namespace {

// The largest value, 999999999, fits a 32-bit int, while ten digits may not.
constexpr std::size_t kMostDigits = 9;  // keeps a number inside int

bool isDigit(wchar_t unit) { return unit >= L'0' && unit <= L'9'; }
bool isHexDigit(wchar_t unit) {
    return isDigit(unit) || (unit >= L'a' && unit <= L'f') || (unit >= L'A' && unit <= L'F');
}
bool isSeparator(wchar_t unit) { return unit == L'\\' || unit == L'/'; }
bool isLetter(wchar_t unit) { return (unit >= L'a' && unit <= L'z') || (unit >= L'A' && unit <= L'Z'); }

bool startsWithDrive(std::wstring_view text) {
    return text.size() >= 3 && isLetter(text[0]) && text[1] == L':' && isSeparator(text[2]);
}

// A file name as the tools print it: no unit a Windows path cannot hold, and an extension in its
// last segment ("main.go", "go.mod"), which keeps "localhost:8080" and the like out.
bool isFileName(std::wstring_view file) {
    if (file.empty()) return false;
    for (const wchar_t unit : file) {
        if (unit < 0x20 || unit == L'<' || unit == L'>' || unit == L'"' || unit == L'|' || unit == L'?' ||
            unit == L'*')
            return false;
    }
    std::size_t segment = 0;
    for (std::size_t i = 0; i < file.size(); ++i) {
        if (isSeparator(file[i])) segment = i + 1;
    }
    const std::size_t dot = file.rfind(L'.');
    // The last dot must lie inside the last segment, with text on both sides: "a.b/c",
    // ".gitignore" and "main." all fail.
    return dot != std::wstring_view::npos && dot > segment && dot + 1 < file.size();
}

// Reads 1 to kMostDigits digits at `at` into value (at least 1); false when there are none, more, or 0.
bool readNumber(std::wstring_view text, std::size_t& at, int& value) {
    const std::size_t start = at;
    int number = 0;
    while (at < text.size() && isDigit(text[at])) {
        // A tenth digit rejects the number instead of cutting it short. By then `at` has moved,
        // but value is unchanged.
        if (at - start == kMostDigits) return false;
        number = number * 10 + (text[at] - L'0');
        ++at;
    }
    if (at == start || number == 0) return false;
    value = number;
    return true;
}

// " +0x1d" up to the end: what a panic trace puts after the line number.
bool isFrameOffset(std::wstring_view rest) {
    constexpr std::wstring_view kHead = L" +0x";
    if (rest.size() <= kHead.size() || rest.substr(0, kHead.size()) != kHead) return false;
    for (const wchar_t unit : rest.substr(kHead.size())) {
        if (!isHexDigit(unit)) return false;
    }
    return true;
}

// How long the root of a full path is: 2 for "C:", the length of "\\\\server\\share" for a share.
std::size_t rootLength(std::wstring_view path) {
    if (startsWithDrive(path)) return 2;
    if (path.size() >= 2 && path[0] == L'\\' && path[1] == L'\\') {
        // In \\srv\share\a.go the separators found are at 5 and 11, so the root is the first 11
        // units. With no separator after the share, the whole path is root.
        const std::size_t server = path.find(L'\\', 2);
        const std::size_t share = server == std::wstring_view::npos ? server : path.find(L'\\', server + 1);
        return share == std::wstring_view::npos ? path.size() : share;
    }
    return 0;
}

bool sameIgnoringAsciiCase(std::wstring_view a, std::wstring_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        // Only A to Z are folded; other letters must match exactly.
        const wchar_t x = a[i] >= L'A' && a[i] <= L'Z' ? a[i] + 32 : a[i];
        const wchar_t y = b[i] >= L'A' && b[i] <= L'Z' ? b[i] + 32 : b[i];
        if (x != y) return false;
    }
    return true;
}

}  // namespace

bool parseSourceLocation(std::wstring_view line, SourceLocation& location) {
    while (!line.empty() && (line.back() == L'\r' || line.back() == L'\n')) line.remove_suffix(1);
    std::size_t start = 0;
    while (start < line.size() && (line[start] == L' ' || line[start] == L'\t')) ++start;
    line.remove_prefix(start);

    // Starting at 2 skips the drive's own colon: in C:\a.go:12:5 the colon found is at 7, not at
    // 1.
    const std::size_t colon = line.find(L':', startsWithDrive(line) ? 2 : 0);
    if (colon == std::wstring_view::npos) return false;
    const std::wstring_view file = line.substr(0, colon);
    if (!isFileName(file)) return false;

    std::size_t at = colon + 1;
    int lineNumber = 0;
    if (!readNumber(line, at, lineNumber)) return false;
    int column = 0;
    if (at < line.size()) {
        if (line[at] == L':') {
            // FILE:LINE:COL followed by ':' or the end, or FILE:LINE: text.
            std::size_t afterColumn = at + 1;
            // Without a digit here the rest is message text and column stays 0, as in "a.go:12:
            // text".
            if (afterColumn < line.size() && isDigit(line[afterColumn])) {
                if (!readNumber(line, afterColumn, column)) return false;
                // A number followed by anything but a colon is no column, so "a.go:10:30 left" is
                // rejected as a whole.
                if (afterColumn < line.size() && line[afterColumn] != L':') return false;
            }
        } else if (!isFrameOffset(line.substr(at))) {
            return false;
        }
    }
    // Everything has been checked by now, so a failed parse never leaves a half-filled location.
    // The name is copied and does not depend on the caller's line.
    location.file.assign(file);
    location.line = lineNumber;
    location.column = column;
    return true;
}

std::wstring resolveSourcePath(std::wstring_view workingDirectory, std::wstring_view file) {
    std::wstring path;
    const bool unc = file.size() >= 2 && isSeparator(file[0]) && isSeparator(file[1]);
    if (startsWithDrive(file) || unc) {
        path.assign(file);
    } else if (!file.empty() && isSeparator(file[0])) {
        // Only the drive is taken from the working directory: \src\a.go seen from C:\work becomes
        // C:\src\a.go.
        path.assign(workingDirectory.substr(0, startsWithDrive(workingDirectory) ? 2 : 0));
        path.append(file);
    } else {
        path.assign(workingDirectory);
        path.push_back(L'\\');
        path.append(file);
    }
    for (wchar_t& unit : path) {
        if (unit == L'/') unit = L'\\';
    }

    // The root stays: "C:" or "\\server\share"; the segments after it are resolved.
    const std::size_t rootEnd = rootLength(path);
    // The segments are views into path, so path must stay unchanged until resolved has been built.
    std::vector<std::wstring_view> segments;
    const std::wstring_view rest = std::wstring_view(path).substr(rootEnd);
    for (std::size_t i = 0; i <= rest.size();) {
        std::size_t end = rest.find(L'\\', i);
        if (end == std::wstring_view::npos) end = rest.size();
        const std::wstring_view segment = rest.substr(i, end - i);
        if (segment == L"..") {
            // With no segment left, ".." is dropped: ..\..\b.go from C:\w removes w, ignores the
            // second "..", and gives C:\b.go.
            if (!segments.empty()) segments.pop_back();
        } else if (!segment.empty() && segment != L".") {
            // Empty segments are skipped, so doubled and trailing separators vanish from the
            // result.
            segments.push_back(segment);
        }
        i = end + 1;
    }
    std::wstring resolved = path.substr(0, rootEnd);
    for (const std::wstring_view segment : segments) {
        resolved.push_back(L'\\');
        resolved.append(segment);
    }
    return resolved;
}

bool sourcePathMayBeOpened(std::wstring_view workingDirectory, std::wstring_view path) {
    // Only a backslash counts after the drive, so a path with forward slashes has to go through
    // resolveSourcePath first.
    if (startsWithDrive(path)) return path.size() > 2 && path[2] == L'\\';
    if (path.size() < 2 || path[0] != L'\\' || path[1] != L'\\') return false;
    if (path.size() >= 4 && (path[2] == L'?' || path[2] == L'.') && path[3] == L'\\') return false;  // a device
    const std::size_t root = rootLength(path);
    const std::size_t directoryRoot = workingDirectory.size() >= 2 && workingDirectory[0] == L'\\' &&
                                              workingDirectory[1] == L'\\'
                                          ? rootLength(workingDirectory)
                                          : 0;
    // directoryRoot is 0 when the working directory is not on a share, so from C:\w no share path
    // passes. Otherwise server and share must both match, ignoring ASCII case.
    return directoryRoot > 2 && sameIgnoringAsciiCase(path.substr(0, root), workingDirectory.substr(0, directoryRoot));
}

std::wstring sourcePathShown(std::wstring_view folder, std::wstring_view path) {
    while (!folder.empty() && isSeparator(folder.back())) folder.remove_suffix(1);
    // The size test keeps the index in range and leaves at least one unit to show. Requiring a
    // separator after the folder keeps C:\work from matching C:\work2\a.go, which is then shown in
    // full.
    if (folder.empty() || path.size() <= folder.size() + 1 || !isSeparator(path[folder.size()]) ||
        !sameIgnoringAsciiCase(path.substr(0, folder.size()), folder)) {
        return std::wstring(path);
    }
    return std::wstring(path.substr(folder.size() + 1));
}
