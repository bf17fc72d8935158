// What Kelto.ini says, decided purely: its text, its sections and keys, each value checked.
#include "plugin/PluginSettings.h"

#include "text/Text.h"

#include <algorithm>
#include <cstdint>
#include <map>

namespace {

using nlohmann::json;

// gopls's settings are a few levels deep; far more than any of them needs.
constexpr int kMaxSettingsDepth = 64;

// Code points from UTF-8; false at the first byte that does not fit (overlong forms, surrogates
// and values past U+10FFFF included).
bool utf8CodePoints(const std::string& bytes, std::vector<uint32_t>& points) {
    for (size_t i = 0; i < bytes.size();) {
        const auto lead = static_cast<unsigned char>(bytes[i]);
        // The lead byte's high bits give the number of continuation bytes: 0xxxxxxx none, 110xxxxx
        // one, 1110xxxx two, 11110xxx three. A stray continuation byte such as 0x80 matches none
        // and yields -1.
        const int extra = lead < 0x80 ? 0 : (lead & 0xE0) == 0xC0 ? 1 : (lead & 0xF0) == 0xE0 ? 2 : (lead & 0xF8) == 0xF0 ? 3 : -1;
        if (extra < 0) return false;
        // The shift leaves just the payload bits of the lead: 0x1F, 0x0F or 0x07 for one, two or
        // three further bytes. E2 82 AC starts as 2, becomes 0x82 and ends as 0x20AC.
        uint32_t point = extra == 0 ? lead : lead & (0x3Fu >> extra);
        for (int k = 1; k <= extra; ++k) {
            if (i + static_cast<size_t>(k) >= bytes.size()) return false;
            const auto next = static_cast<unsigned char>(bytes[i + static_cast<size_t>(k)]);
            if ((next & 0xC0) != 0x80) return false;
            point = (point << 6) | (next & 0x3Fu);
        }
        // The least code point that needs each length, indexed by the continuation count. C0 80
        // decodes to 0, which is below 0x80, and is refused as overlong.
        static const uint32_t kLeast[] = {0, 0x80, 0x800, 0x10000};
        if (point < kLeast[extra] || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF)) return false;
        points.push_back(point);
        i += static_cast<size_t>(extra) + 1;
    }
    return true;
}

// Decodes everything before touching the output, so on failure the caller's text keeps its old
// content.
bool utf8ToWideText(const std::string& bytes, std::wstring& text) {
    std::vector<uint32_t> points;
    if (!utf8CodePoints(bytes, points)) return false;
    text.clear();
    for (uint32_t point : points) {
        // Where wchar_t is 16 bits, a point past U+FFFF needs a surrogate pair: U+1F600 less
        // 0x10000 is 0xF600, whose upper ten bits 0x3D give D83D and lower ten bits 0x200 give
        // DE00.
        if (sizeof(wchar_t) == 2 && point >= 0x10000) {
            text.push_back(static_cast<wchar_t>(0xD800 + ((point - 0x10000) >> 10)));
            text.push_back(static_cast<wchar_t>(0xDC00 + ((point - 0x10000) & 0x3FF)));
        } else {
            text.push_back(static_cast<wchar_t>(point));
        }
    }
    return true;
}

// Picks the shortest form by range and does not check the point itself; the callers pass nothing
// past U+10FFFF. U+00E9 becomes C3 A9: 0xE9 >> 6 is 3, and its low six bits are 0x29.
void appendUtf8(uint32_t point, std::string& out) {
    if (point < 0x80) {
        out.push_back(static_cast<char>(point));
    } else if (point < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (point >> 6)));
        out.push_back(static_cast<char>(0x80 | (point & 0x3F)));
    } else if (point < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (point >> 12)));
        out.push_back(static_cast<char>(0x80 | ((point >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (point & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (point >> 18)));
        out.push_back(static_cast<char>(0x80 | ((point >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((point >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (point & 0x3F)));
    }
}

std::string wideToUtf8Text(const std::wstring& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        uint32_t point = static_cast<uint32_t>(text[i]);
        if (point >= 0xD800 && point <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            // The inverse of the split in utf8ToWideText: D83D DE00 gives 0x10000 + (0x3D << 10) +
            // 0x200 = 0x1F600. The ++i steps over the low half, so the loop does not encode it a
            // second time.
            point = 0x10000 + ((point - 0xD800) << 10) + (static_cast<uint32_t>(text[++i]) - 0xDC00);
        }
        appendUtf8(point, out);
    }
    return out;
}

// UTF-16 LE after its mark, as UTF-8; a lone surrogate becomes U+FFFD, an odd last byte is dropped.
std::string utf16leToUtf8(const std::string& bytes, size_t from) {
    std::string out;
    for (size_t i = from; i + 1 < bytes.size(); i += 2) {
        uint32_t unit = static_cast<unsigned char>(bytes[i]) | (static_cast<uint32_t>(static_cast<unsigned char>(bytes[i + 1])) << 8);
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 3 < bytes.size()) {
            const uint32_t low = static_cast<unsigned char>(bytes[i + 2]) |
                                 (static_cast<uint32_t>(static_cast<unsigned char>(bytes[i + 3])) << 8);
            // The second unit is consumed only when it really is a low half. Otherwise the first
            // becomes U+FFFD below, and the second is read on its own in the next round, so an
            // ordinary character after a lone surrogate survives.
            if (low >= 0xDC00 && low <= 0xDFFF) {
                unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
                i += 2;
            }
        }
        // A joined pair is at least 0x10000 by now, so only unpaired halves fall in this range.
        if (unit >= 0xD800 && unit <= 0xDFFF) unit = 0xFFFD;
        appendUtf8(unit, out);
    }
    return out;
}

// Brings the file to UTF-8 without its byte order mark, which would otherwise stick to the first
// line and hide a leading "[" or ";". Bytes with neither mark pass unchecked; readSettings
// validates them line by line.
std::string fileText(const std::string& bytes) {
    if (bytes.size() >= 3 && bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) return bytes.substr(3);
    if (bytes.size() >= 2 && bytes[0] == '\xFF' && bytes[1] == '\xFE') return utf16leToUtf8(bytes, 2);
    return bytes;
}

// The "\r" is in the set because readSettings splits at "\n" alone, so lines ending in CRLF still
// carry it. Text of nothing but blanks gives an empty string.
std::string trimmed(const std::string& text) {
    const size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos) return std::string();
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

// Changes ASCII letters only, whatever the locale, so the bytes of multi-byte UTF-8 characters
// stay intact.
std::string lowered(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

std::wstring wide(const std::string& ascii) { return std::wstring(ascii.begin(), ascii.end()); }

// Words separated by blanks or tabs; double quotes hold blanks in a word and are taken off.
bool splitFlagWords(const std::wstring& text, std::vector<std::wstring>& words) {
    words.clear();
    std::wstring word;
    bool inWord = false, quoted = false;
    for (wchar_t c : text) {
        // A quote may open in the middle of a word: -ldflags="-s -w" becomes the one word
        // -ldflags=-s -w. Setting inWord here lets "" stand for an empty word. There is no escape,
        // so a quote character can't be part of a word.
        if (c == L'"') {
            quoted = !quoted;
            inWord = true;
        } else if (!quoted && (c == L' ' || c == L'\t')) {
            if (inWord) words.push_back(word);
            word.clear();
            inWord = false;
        } else {
            word.push_back(c);
            inWord = true;
        }
    }
    // The words gathered so far stay in the output on failure, so a caller must use them only when
    // the answer is true.
    if (quoted) return false;
    if (inWord) words.push_back(word);
    return true;
}

// Splits at the first "=" of each entry, so a value may hold more of them: "A=1; B=x=y" gives A
// with 1 and B with x=y. On failure bad holds the trimmed offending entry, and pairs the ones
// before it.
bool readEnvironment(const std::wstring& text, EnvironmentPairs& pairs, std::wstring& bad) {
    pairs.clear();
    for (const std::wstring& piece : splitText(text, L";")) {
        const size_t first = piece.find_first_not_of(L" \t");
        if (first == std::wstring::npos) continue;  // "A=1;;B=2" and a trailing ";" are fine
        const std::wstring entry = piece.substr(first, piece.find_last_not_of(L" \t") - first + 1);
        const size_t equals = entry.find(L'=');
        // A name must be non-empty and free of blanks: "=1" and "MY VAR=1" are refused, the latter
        // because its blank at 2 comes before the "=" at 6. Blanks in the value are allowed, and
        // an entry without any blank passes because npos is larger than every index.
        if (equals == 0 || equals == std::wstring::npos || entry.find_first_of(L" \t") < equals) {
            bad = entry;
            return false;
        }
        pairs.emplace_back(entry.substr(0, equals), entry.substr(equals + 1));
    }
    return true;
}

// Each key's reader: it sets the value, or answers what is wrong with it.
using KeyReader = std::function<std::wstring(const std::string& raw, const std::wstring& value, Settings& settings,
                                             const std::function<bool(const std::wstring&)>& isFile)>;

// Writes the target only for true or false, in any letter case; an empty value is reported as a
// problem, and the setting stays as it was.
std::wstring readBool(const std::wstring& value, const std::string& key, bool& into) {
    std::string ascii = lowered(wideToUtf8Text(value));
    if (ascii == "true") {
        into = true;
    } else if (ascii == "false") {
        into = false;
    } else {
        return wide(key) + L" \"" + value + L"\" is neither true nor false";
    }
    return std::wstring();
}

// Takes off one surrounding pair of quotes; the size test keeps a lone quote from counting as both
// ends. An empty path is accepted without asking isFile and clears the setting, which for gopls
// and go means that the program is searched for.
std::wstring readPath(const std::wstring& value, const std::string& key, std::wstring& into,
                      const std::function<bool(const std::wstring&)>& isFile) {
    std::wstring path = value;
    if (path.size() >= 2 && path.front() == L'"' && path.back() == L'"') path = path.substr(1, path.size() - 2);
    if (!path.empty() && !isFile(path)) return wide(key) + L" \"" + path + L"\" is not a file";
    into = path;
    return std::wstring();
}

// The table of every section and key that is understood. Names here must be lower case, because
// readSettings lowers what it looks up. A reader changes the settings only when it answers an
// empty string, so a bad value leaves the default or an earlier good line in force. The table is
// static, so pointers to its sections stay valid while a file is read.
const std::map<std::string, std::map<std::string, KeyReader>>& keyReaders() {
    static const std::map<std::string, std::map<std::string, KeyReader>> readers = {
        {"completion",
         {{"engine", [](const std::string&, const std::wstring& value, Settings& s, const auto&) -> std::wstring {
               static const std::map<std::string, CompletionEngine> names = {{"auto", CompletionEngine::kAuto},
                                                                            {"gopls", CompletionEngine::kGopls},
                                                                            {"gocode", CompletionEngine::kGocode},
                                                                            {"off", CompletionEngine::kOff}};
               const auto found = names.find(lowered(wideToUtf8Text(value)));
               if (found == names.end()) return L"engine \"" + value + L"\" is not one of auto, gopls, gocode, off";
               s.engine = found->second;
               return std::wstring();
           }}}},
        {"gopls",
         {{"path", [](const std::string&, const std::wstring& value, Settings& s, const auto& isFile) {
               return readPath(value, "path", s.goplsPath, isFile);
           }},
          {"settings", [](const std::string& raw, const std::wstring&, Settings& s, const auto&) -> std::wstring {
               // An empty value means no settings, the same as {}; handed to the parser it would
               // be reported as not being a JSON object.
               if (raw.empty()) {
                   s.goplsSettings = json::object();
                   return std::wstring();
               }
               // The depth is bounded while parsing: every later copy of the value recurses once a
               // level, on the editor's thread and its stack.
               bool tooDeep = false;
               const json::parser_callback_t bounded = [&tooDeep](int depth, json::parse_event_t event, json&) {
                   // The outermost object starts at depth 0, so 64 nested levels pass and the
                   // start of a 65th sets the flag. From then on each event is answered with
                   // false, and nothing more is kept.
                   if ((event == json::parse_event_t::object_start || event == json::parse_event_t::array_start) &&
                       depth >= kMaxSettingsDepth) {
                       tooDeep = true;
                   }
                   return !tooDeep;
               };
               // The false turns exceptions off: a syntax error comes back as a discarded value.
               // The raw UTF-8 is parsed, not the wide text, since the parser expects UTF-8.
               const json parsed = json::parse(raw, bounded, false);
               // Tested before the result itself, because stopping for depth can also leave a
               // discarded value, which would then be reported as the wrong problem.
               if (tooDeep) return L"settings is nested deeper than " + std::to_wstring(kMaxSettingsDepth) + L" levels";
               if (parsed.is_discarded() || !parsed.is_object()) return L"settings is not a JSON object";
               s.goplsSettings = parsed;
               return std::wstring();
           }}}},
        {"go",
         {{"path", [](const std::string&, const std::wstring& value, Settings& s, const auto& isFile) {
               return readPath(value, "path", s.goPath, isFile);
           }},
          {"flags", [](const std::string&, const std::wstring& value, Settings& s, const auto&) -> std::wstring {
               std::vector<std::wstring> words;
               if (!splitFlagWords(value, words)) return L"flags has a double quote that is not closed";
               s.goFlags = words;
               return std::wstring();
           }},
          {"env", [](const std::string&, const std::wstring& value, Settings& s, const auto&) -> std::wstring {
               EnvironmentPairs pairs;
               std::wstring bad;
               if (!readEnvironment(value, pairs, bad)) return L"env \"" + bad + L"\" is not KEY=VALUE";
               s.environment = pairs;
               return std::wstring();
           }}}},
        {"format",
         {{"on_save", [](const std::string&, const std::wstring& value, Settings& s, const auto&) {
               return readBool(value, "on_save", s.formatOnSave);
           }}}},
        {"diagnostics",
         {{"at_line_end", [](const std::string&, const std::wstring& value, Settings& s, const auto&) {
               return readBool(value, "at_line_end", s.diagnosticsAtLineEnd);
           }}}},
        {"highlight",
         {{"names", [](const std::string&, const std::wstring& value, Settings& s, const auto&) {
               return readBool(value, "names", s.highlightNames);
           }}}},
        {"debug",
         {{"path", [](const std::string&, const std::wstring& value, Settings& s, const auto& isFile) {
               return readPath(value, "path", s.debugPath, isFile);
           }}}},
    };
    return readers;
}

}  // namespace

// Reads line by line and never stops at a bad one: each problem is noted with its line number and
// the rest still counts. When a key is repeated, the last acceptable value wins, and a section may
// be opened more than once. File checks go through isFile, so this code does not touch the disk
// itself.
SettingsRead readSettings(const std::string& bytes, const std::function<bool(const std::wstring&)>& isFile) {
    SettingsRead read;
    const std::string text = fileText(bytes);
    const auto& sections = keyReaders();
    const std::map<std::string, KeyReader>* section = nullptr;
    bool sectionKnown = true;  // keys of an unknown section were reported with it
    std::string sectionName;
    int lineNumber = 0;
    size_t start = 0;
    // With <= a last line without "\n" needs no special case: for "a\nb", of size 3, start goes 0,
    // 2, 4 and the loop ends. Empty text counts as one empty line.
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        const std::string line = trimmed(text.substr(start, end - start));
        // Advanced along with the line number before any continue below; otherwise a skipped line
        // would be read again for ever.
        start = end + 1;
        ++lineNumber;
        auto problem = [&](const std::wstring& what) { read.problems.push_back({lineNumber, what}); };
        // Only a whole line can be a comment. A ";" further on belongs to the value, as the env
        // pairs need. Since this comes before the decoding, a comment that is not UTF-8 raises no
        // problem.
        if (line.empty() || line[0] == ';' || line[0] == '#') continue;
        std::wstring lineText;
        if (!utf8ToWideText(line, lineText)) {
            problem(L"the line is not UTF-8 text");
            continue;
        }
        if (line[0] == '[') {
            const size_t close = line.find(']');
            // Blanks and letter case inside the brackets do not matter: "[ Go ]" gives "go".
            // Without a "]" the rest of the line is taken as the name, and the test below reports
            // the line.
            sectionName = lowered(trimmed(line.substr(1, close == std::string::npos ? std::string::npos : close - 1)));
            const auto found = sections.find(sectionName);
            section = found == sections.end() ? nullptr : &found->second;
            sectionKnown = section != nullptr;
            // Nothing may follow the bracket, not even a comment: "[go] ; mine" is refused, and
            // the keys under it are skipped silently.
            if (close == std::string::npos || trimmed(line.substr(close + 1)) != "") {
                problem(L"\"" + lineText + L"\" is not a [section] line");
                section = nullptr;  // its keys are not taken for another section's
                sectionKnown = false;
            } else if (!sectionKnown) {
                problem(L"unknown section [" + wide(sectionName) + L"]");
            }
            continue;
        }
        // The first "=" divides the line, so "flags = -tags=a" gives the key flags and the value
        // -tags=a.
        const size_t equals = line.find('=');
        if (equals == std::string::npos) {
            problem(L"\"" + lineText + L"\" is not a key = value line");
            continue;
        }
        const std::string key = lowered(trimmed(line.substr(0, equals)));
        const std::string raw = trimmed(line.substr(equals + 1));
        if (section == nullptr) {
            // Here section is null while sectionKnown is still true only before the first section
            // line, so just those keys are reported.
            if (sectionKnown) problem(L"key \"" + wide(key) + L"\" stands before any [section]");
            continue;
        }
        const auto reader = section->find(key);
        if (reader == section->end()) {
            problem(L"unknown key \"" + wide(key) + L"\" in [" + wide(sectionName) + L"]");
            continue;
        }
        std::wstring value;
        utf8ToWideText(raw, value);  // a part of a line that decoded whole
        const std::wstring wrong = reader->second(raw, value, read.settings, isFile);
        if (!wrong.empty()) problem(wrong);
    }
    return read;
}

// The text for a new settings file. Each key line is commented out and the section lines are live,
// so reading it back raises no problem and leaves the defaults. Names must be kept in step with
// keyReaders by hand, as nothing ties the two together.
std::string settingsTemplate() {
    return "; Kelto's settings. Take the \";\" off a key's line to set it; saving this file in the editor\r\n"
           "; applies it (a change of engine or gopls restarts gopls).\r\n"
           "\r\n"
           "[completion]\r\n"
           "; Which engine completes: auto (gopls when a gopls.exe is found, else gocode), gopls, gocode, or\r\n"
           "; off (no lists or tips, and no gopls).\r\n"
           ";engine = auto\r\n"
           "\r\n"
           "[gopls]\r\n"
           "; The gopls.exe to run, a full path; empty: looked for on PATH, in GOPATH's bin and in %USERPROFILE%\\go\\bin.\r\n"
           ";path =\r\n"
           "; gopls's own settings, one JSON object on one line, e.g. {\"gofumpt\": true, \"staticcheck\": true}.\r\n"
           ";settings = {}\r\n"
           "\r\n"
           "[go]\r\n"
           "; The go.exe to run, a full path; empty: found through GOBIN, GOROOT or PATH.\r\n"
           ";path =\r\n"
           "; Flags after the sub-command of go build, test, install, run and vet (and gopls's buildFlags),\r\n"
           "; e.g. -tags=integration -race; a value in double quotes is kept whole.\r\n"
           ";flags =\r\n"
           "; Extra environment for the go commands and gopls: KEY=VALUE pairs separated by \";\".\r\n"
           ";env =\r\n"
           "\r\n"
           "[format]\r\n"
           "; Whether a Go file is formatted when it is saved (with gopls).\r\n"
           ";on_save = true\r\n"
           "\r\n"
           "[diagnostics]\r\n"
           "; Whether each line with an error also shows its message at the line's end.\r\n"
           ";at_line_end = true\r\n"
           "\r\n"
           "[highlight]\r\n"
           "; Whether the name under the caret is highlighted where it occurs in the document (with gopls).\r\n"
           ";names = true\r\n"
           "\r\n"
           "[debug]\r\n"
           "; The dlv.exe to debug with, a full path; empty: looked for in GOBIN, in GOPATH's bin and on PATH.\r\n"
           ";path =\r\n";
}

// An empty answer means there is nothing to show, and loadSettings relies on it to skip the
// message box.
std::wstring settingsProblemsMessage(const std::wstring& fileName, const std::vector<SettingsProblem>& problems) {
    if (problems.empty()) return std::wstring();
    std::wstring message = fileName + L": these settings could not be used and keep their defaults:";
    for (const SettingsProblem& problem : problems) {
        message += L"\nline " + std::to_wstring(problem.line) + L": " + problem.text;
    }
    return message;
}

// splitFlagWords took the quotes off, so each word is passed through commandLineArgument again
// before the words are joined with single spaces. No flags give an empty text.
std::wstring goFlagsText(const std::vector<std::wstring>& flags) {
    std::wstring text;
    for (const std::wstring& flag : flags) {
        if (!text.empty()) text += L' ';
        text += commandLineArgument(flag);
    }
    return text;
}

// Works on a copy, so the stored settings never gain the added flags. Without flags no buildFlags
// key is created, and an empty object lets goplsOptions leave the settings out.
json goplsSettingsWithFlags(const Settings& settings) {
    json merged = settings.goplsSettings.is_object() ? settings.goplsSettings : json::object();
    if (settings.goFlags.empty()) return merged;
    // Indexing creates the key as null when it is absent; that, or a value of another type, is
    // replaced by an array on the next line. The reference points into merged, so the pushes below
    // change the result directly.
    json& buildFlags = merged["buildFlags"];
    if (!buildFlags.is_array()) buildFlags = json::array();
    for (const std::wstring& flag : settings.goFlags) {
        const std::string text = wideToUtf8Text(flag);
        // Flags already there are not repeated: buildFlags ["-race"] with the flags -race -tags=x
        // gives ["-race", "-tags=x"]. The comparison is by exact text, and the user's own entries
        // stay first.
        if (std::find(buildFlags.begin(), buildFlags.end(), json(text)) == buildFlags.end()) buildFlags.push_back(text);
    }
    return merged;
}

// Decides whether a saved file restarts gopls. Flags count because they end up in buildFlags. The
// line-end, highlight and format switches are left out since onFileSaved applies them in place,
// and the go and dlv paths since they are read when used. A new setting that startLanguageFeatures
// passes to gopls must be compared here, or saving it has no effect until the next start.
bool languageSettingsDiffer(const Settings& a, const Settings& b) {
    return a.engine != b.engine || a.goplsPath != b.goplsPath || a.goplsSettings != b.goplsSettings ||
           a.goFlags != b.goFlags || a.environment != b.environment;
}
