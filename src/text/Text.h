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

// One argument as it goes on a command line, so that CommandLineToArgvW (and the C runtime of
// go.exe, gocode.exe and gopls.exe, which reads its command line the same way) gives it back
// unchanged: as it is when it is not empty and holds no blank, tab, line end or double quote;
// otherwise in double quotes, each double quote in it preceded by a backslash, and the
// backslashes before a double quote or before the closing quote doubled.
std::wstring commandLineArgument(std::wstring_view argument);
// The same, in double quotes whatever it holds (a value that follows "-in=" within one argument).
std::wstring quotedCommandLineArgument(std::wstring_view argument);

// The editor process's variable, or an empty text when it is not set.
std::wstring readEnvVar(const std::wstring& name);

// UTF-8 bytes (up to the first NUL) to UTF-16 and back; a failed conversion gives an empty text.
std::wstring utf8ToWide(const char* bytes);
std::string wideToUtf8(const wchar_t* text);
inline std::wstring utf8ToWide(const std::string& bytes) { return utf8ToWide(bytes.c_str()); }
inline std::string wideToUtf8(const std::wstring& text) { return wideToUtf8(text.c_str()); }

// The file's first bytes, at most atMost of them; false when it cannot be opened.
bool readFileHead(const std::wstring& path, size_t atMost, std::string& bytes);
