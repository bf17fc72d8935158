#pragma once
// Windows folder paths as every upward search of the plugin walks them (a go.mod above a file, the
// GOPATH tree of a file): never past the volume's root, so that no search names a path of fewer
// components (for a file on a share, no other share of that computer and no other computer).
// Pure C++ on backslashed paths.

#include <string>
#include <string_view>
#include <vector>

// The length of the part of a folder that names its volume: "C:", "\\server\share",
// "\\?\C:", "\\?\UNC\server\share"; 0 for a path with no volume ("\a", "a").
size_t volumeRootLength(const std::wstring& folder);

// The folder and each folder above it, innermost first, up to and including the volume root
// ("C:" for C:\..., "\\server\share" for a share); no trailing backslashes.
std::vector<std::wstring> enclosingFolders(const std::wstring& folder);

// The first path component named exactly "src" behind the volume root splits the path into the
// GOPATH tree before it and the package path behind it; both must be non-empty. False, and both
// left empty, otherwise.
bool splitAtSrc(const std::wstring& folder, std::wstring& tree, std::wstring& package);

// True for "C:\..." (or "C:/...") and "\\server\...".
bool isAbsoluteDirectory(std::wstring_view directory);

// The folder an entry of a search list (PATH, GOPATH) names, taken without the double quotes it
// may stand in, when it is absolute; empty for anything else. An empty, relative, rooted or
// drive-relative entry would depend on the current folder, which follows the current document.
std::wstring absoluteSearchFolder(std::wstring_view entry);
