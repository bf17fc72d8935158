#pragma once
// Text helpers shared by the go commands and completion: splitting, quoting, environment reads and
// UTF-8/UTF-16 conversion. The header needs no <windows.h>; splitting and quoting are pure.

#include <string>
#include <string_view>
#include <vector>

// Walks the pieces of a text between occurrences of a separator, in order. n separators give
// n + 1 pieces (an empty text gives one empty piece); an empty separator gives none.
class SplitCursor {
public:
    SplitCursor(std::wstring_view text, std::wstring_view separator)
        : text_(text), separator_(separator), done_(separator.empty()) {}

    // Sets piece to the next piece and returns true, or returns false after the last one.
    bool next(std::wstring_view& piece);

private:
    std::wstring_view text_;
    std::wstring_view separator_;
    size_t start_ = 0;
    bool done_;
};

std::vector<std::wstring> splitText(std::wstring_view text, std::wstring_view separator);

// Wraps the text in double quotes when it holds a blank (U+0020); other white space does not count.
void quoteIfSpaced(std::wstring& text);

// The editor process's variable, or an empty text when it is not set.
std::wstring readEnvVar(const std::wstring& name);

// UTF-8 bytes (up to the first NUL) to UTF-16 and back; a failed conversion gives an empty text.
std::wstring utf8ToWide(const char* bytes);
std::string wideToUtf8(const wchar_t* text);
inline std::wstring utf8ToWide(const std::string& bytes) { return utf8ToWide(bytes.c_str()); }
inline std::string wideToUtf8(const std::wstring& text) { return wideToUtf8(text.c_str()); }

// The file's first bytes, at most atMost of them; false when it cannot be opened.
bool readFileHead(const std::wstring& path, size_t atMost, std::string& bytes);
