#pragma once
// Where the language server's workspace roots are, and the file addresses it speaks in. Pure C++
// on Windows paths (backslashes; forward slashes are read as backslashes).

#include <functional>
#include <string>

// The root a Go file belongs to: the nearest folder above it that holds a go.mod, else its GOPATH
// tree (the path before the first folder named exactly "src"), else the file's folder. Nothing
// above the volume's root is looked at ("\\server\share" for a share). fileExists answers for
// full paths.
std::wstring workspaceRootFor(const std::wstring& filePath, const std::function<bool(const std::wstring&)>& fileExists);

// A module's root (a go.mod's folder) with a go.work in it or above: that folder (the nearest),
// which workspaceRootFor then answers in the module root's place: the modules a go.work uses are one
// workspace. An empty text when there is none up to the volume's root.
std::wstring goWorkFolderAbove(const std::wstring& moduleRoot, const std::function<bool(const std::wstring&)>& fileExists);

// True when the root was found through a go.mod or a go.work.
bool isModuleRoot(const std::wstring& root, const std::function<bool(const std::wstring&)>& fileExists);

// file:///C:/dir/a%20b.go for C:\dir\a b.go, file://server/share/x.go for \\server\share\x.go:
// UTF-8, every byte but letters, digits, "-._~" and the separators percent-encoded.
std::string fileUri(const std::wstring& path);
