/*
 * Turns parts of a server's JSON answers into positions, ranges and places, and turns file
 * addresses into Windows paths that can be compared. The JSON readers build on one another:
 * locationPlaces calls readLocation for each entry, which reaches readPosition through rangeStart
 * and readRange, and each checks a value's type before reading it. They report failure by
 * returning false and write their results only on success. The address functions share
 * startsWithNoCase, and fileUriKey builds on windowsPathOfFileUri.
 */
#include "lsp/Locations.h"

namespace {

using nlohmann::json;

// A fraction such as 3.0 is refused, as it is not stored as an integer. Unsigned values are read
// directly, because one above the long long range would not survive the signed path below.
bool readCount(const json& object, const char* name, size_t& count) {
    const auto found = object.find(name);
    if (found == object.end() || !found->is_number_integer()) return false;
    if (found->is_number_unsigned()) {
        count = found->get<size_t>();
        return true;
    }
    const long long value = found->get<long long>();
    if (value < 0) return false;
    count = static_cast<size_t>(value);
    return true;
}

bool before(const LspPosition& a, const LspPosition& b) {
    return a.line < b.line || (a.line == b.line && a.character < b.character);
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool isAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// The prefix has to be given in lower case, since only the text's letters are folded.
bool startsWithNoCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != prefix[i]) return false;
    }
    return true;
}

// Percent escapes decoded; false for a broken escape or a NUL.
bool decode(std::string_view encoded, std::string& decoded) {
    decoded.clear();
    for (size_t i = 0; i < encoded.size(); ++i) {
        char c = encoded[i];
        if (c == '%') {
            // Both digits must be there: "%4" fails, while "%41" gives 4 * 16 + 1 = 65, the letter
            // A. A multi-byte UTF-8 character is put together one escape at a time.
            if (i + 2 >= encoded.size()) return false;
            const int high = hexValue(encoded[i + 1]);
            const int low = hexValue(encoded[i + 2]);
            if (high < 0 || low < 0) return false;
            c = static_cast<char>(high * 16 + low);
            i += 2;
        }
        // Tested after decoding, so %00 is caught as well as a raw NUL.
        if (c == '\0') return false;
        decoded += c;
    }
    return true;
}

}  // namespace

bool readPosition(const json& value, LspPosition& position) {
    if (!value.is_object()) return false;
    // Read into a local, so a value with a good line but a bad character leaves the caller's
    // position unchanged.
    LspPosition read;
    if (!readCount(value, "line", read.line) || !readCount(value, "character", read.character)) return false;
    position = read;
    return true;
}

bool readRange(const json& value, LspPosition& start, LspPosition& end) {
    if (!value.is_object()) return false;
    const auto first = value.find("start");
    const auto last = value.find("end");
    LspPosition a, b;
    if (first == value.end() || last == value.end() || !readPosition(*first, a) || !readPosition(*last, b)) return false;
    start = a;
    // With start 5:3 and end 5:1 the result is the empty range at 5:3, so callers can rely on
    // start <= end.
    end = before(b, a) ? a : b;
    return true;
}

namespace {

bool stringMember(const json& object, const char* name, std::string& value) {
    const auto found = object.find(name);
    if (found == object.end() || !found->is_string() || found->get_ref<const std::string&>().empty()) return false;
    value = found->get<std::string>();
    return true;
}

bool rangeStart(const json& object, const char* name, LspPosition& start) {
    const auto found = object.find(name);
    LspPosition end;
    return found != object.end() && readRange(*found, start, end);
}

bool readLocation(const json& entry, ServerPlace& place) {
    if (!entry.is_object()) return false;
    ServerPlace read;
    // The first non-empty address decides the form: an entry with a uri but no readable range is
    // refused, without a look at its target fields.
    if (stringMember(entry, "uri", read.uri)) {
        if (!rangeStart(entry, "range", read.position)) return false;
    } else if (stringMember(entry, "targetUri", read.uri)) {
        if (!rangeStart(entry, "targetSelectionRange", read.position) &&
            !rangeStart(entry, "targetRange", read.position)) {
            return false;
        }
    } else {
        return false;
    }
    place = std::move(read);
    return true;
}

}  // namespace

std::vector<ServerPlace> locationPlaces(const json& answer) {
    std::vector<ServerPlace> places;
    // Reused after each move: readLocation assigns the whole place when it succeeds, so nothing of
    // the moved-from value is left.
    ServerPlace place;
    if (!answer.is_array()) {
        if (readLocation(answer, place)) places.push_back(std::move(place));
        return places;
    }
    for (const json& entry : answer) {
        if (readLocation(entry, place)) places.push_back(std::move(place));
    }
    return places;
}

std::string windowsPathOfFileUri(std::string_view uri) {
    constexpr std::string_view kScheme = "file://";
    if (!startsWithNoCase(uri, kScheme)) return std::string();
    uri.remove_prefix(kScheme.size());
    const size_t cut = uri.find_first_of("?#");
    if (cut != std::string_view::npos) uri = uri.substr(0, cut);
    const size_t slash = uri.find('/');
    std::string authority, path;
    if (!decode(uri.substr(0, slash), authority)) return std::string();
    if (slash == std::string_view::npos || !decode(uri.substr(slash), path)) return std::string();
    for (char& c : path) {
        if (c == '/') c = '\\';
    }
    const bool local = authority.empty() || (authority.size() == 9 && startsWithNoCase(authority, "localhost"));
    if (!local) {
        if (authority.find('\\') != std::string::npos || path.size() < 2) return std::string();
        return "\\\\" + authority + path;
    }
    // "\C:\dir": the drive follows the leading separator.
    if (path.size() < 3 || !isAsciiLetter(path[1]) || path[2] != ':') return std::string();
    // Refuses "\C:dir", where a name follows the colon directly with no separator.
    if (path.size() > 3 && path[3] != '\\') return std::string();
    path.erase(0, 1);
    if (path.size() == 2) path += '\\';
    return path;
}

std::string fileUriKey(std::string_view uri) {
    std::string key = windowsPathOfFileUri(uri);
    if (key.empty()) return std::string(uri);
    for (char& c : key) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return key;
}

bool sameFileUri(std::string_view a, std::string_view b) { return fileUriKey(a) == fileUriKey(b); }

bool isLoopbackWebAddress(std::string_view uri) {
    constexpr std::string_view kScheme = "http://";
    if (!startsWithNoCase(uri, kScheme)) return false;
    uri.remove_prefix(kScheme.size());
    std::string_view authority = uri.substr(0, uri.find_first_of("/?#"));
    if (authority.find_first_of("@\\%") != std::string_view::npos) return false;
    std::string_view host = authority;
    const size_t colon = authority.rfind(':');
    // A colon with a bracket after it belongs to an IPv6 address, not to a port. In "[::1]" the
    // last colon is inside the brackets and the host stays whole; in "[::1]:8080" it follows them,
    // so 8080 is checked as the port and cut off.
    if (colon != std::string_view::npos && authority.find(']', colon) == std::string_view::npos) {
        const std::string_view port = authority.substr(colon + 1);
        for (const char c : port) {
            if (c < '0' || c > '9') return false;
        }
        host = authority.substr(0, colon);
    }
    // The whole host is compared, so a longer name that merely begins with one of these does not
    // match.
    return host == "127.0.0.1" || host == "[::1]" || (host.size() == 9 && startsWithNoCase(host, "localhost"));
}
