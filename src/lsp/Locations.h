#pragma once
// What the server's answers point at: positions and ranges read from its JSON, and the Windows
// path of a file address. Pure C++; a malformed value reads as none, never as an exception.

#include "lsp/Positions.h"

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>
#include <vector>

// {"line": n, "character": n} with two integers >= 0.
bool readPosition(const nlohmann::json& value, LspPosition& position);
// {"start": position, "end": position}; an end before its start is read as the start.
bool readRange(const nlohmann::json& value, LspPosition& start, LspPosition& end);

// A place the server names: a file's address and the start of a range in it.
struct ServerPlace {
    std::string uri;
    LspPosition position;
};
// The places of an answer that points somewhere (definition, references, implementation, type
// definition): a Location, or a list of Locations ({uri, range}) or of LocationLinks ({targetUri,
// targetSelectionRange, else targetRange}), in the answer's order. Entries with no address or no
// well-formed range are left out; null or anything else gives none.
std::vector<ServerPlace> locationPlaces(const nlohmann::json& answer);

// The Windows path (UTF-8) of a file address: file:///C:/a%20b/x.go is C:\a b\x.go,
// file://server/share/x.go is \\server\share\x.go. The drive letter is kept as written, a query or
// fragment is cut. Empty for any other scheme, a path with no drive, a broken escape or a NUL.
std::string windowsPathOfFileUri(std::string_view uri);

// Whether two addresses name the same file, compared as the paths they decode to: gopls answers
// with an address of its own making (it undoes the escapes and writes "& + , ; = @ $" and the
// drive as it likes), never the text it was sent. Names are compared as Windows compares them,
// regardless of case (of ASCII letters). Two addresses that are not Windows file addresses are
// the same only as the same text.
bool sameFileUri(std::string_view a, std::string_view b);
// What sameFileUri compares, for keeping things by file: the decoded path in one case, or, for an
// address that is not a Windows file's, the address as it stands.
std::string fileUriKey(std::string_view uri);

// An http address of a page on this computer's loopback address (127.0.0.1, localhost or [::1],
// any port), such as the documentation gopls serves itself. An address with user information
// ("http://127.0.0.1@elsewhere/") or a backslash before its path is not one.
bool isLoopbackWebAddress(std::string_view uri);
