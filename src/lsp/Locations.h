#pragma once
// What the server's answers point at: positions and ranges read from its JSON, and the Windows
// path of a file address. Pure C++; a malformed value reads as none, never as an exception.

#include "lsp/Positions.h"

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>

// {"line": n, "character": n} with two integers >= 0.
bool readPosition(const nlohmann::json& value, LspPosition& position);
// {"start": position, "end": position}; an end before its start is read as the start.
bool readRange(const nlohmann::json& value, LspPosition& start, LspPosition& end);

// The Windows path (UTF-8) of a file address: file:///C:/a%20b/x.go is C:\a b\x.go,
// file://server/share/x.go is \\server\share\x.go. The drive letter is kept as written, a query or
// fragment is cut. Empty for any other scheme, a path with no drive, a broken escape or a NUL.
std::string windowsPathOfFileUri(std::string_view uri);
