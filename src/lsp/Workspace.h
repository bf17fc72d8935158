#pragma once
// Where the language server's workspace roots are, and the file addresses it speaks in. Pure C++
// on Windows paths (backslashes; forward slashes are read as backslashes).

#include <functional>
#include <string>

// The root a Go file belongs to: the folder of the nearest go.work above it (goWorkFolderFor), else
// the nearest folder above it that holds a go.mod, else its GOPATH tree (the path before the first
// folder named exactly "src"), else the file's folder. fileExists answers for full paths.
std::wstring workspaceRootFor(const std::wstring& filePath, const std::function<bool(const std::wstring&)>& fileExists);

// The nearest folder above the file that holds a go.work, or an empty text when there is none.
std::wstring goWorkFolderFor(const std::wstring& filePath, const std::function<bool(const std::wstring&)>& fileExists);

// True when the root was found through a go.mod or a go.work.
bool isModuleRoot(const std::wstring& root, const std::function<bool(const std::wstring&)>& fileExists);

// file:///C:/dir/a%20b.go for C:\dir\a b.go, file://server/share/x.go for \\server\share\x.go:
// UTF-8, every byte but letters, digits, "-._~" and the separators percent-encoded.
std::string fileUri(const std::wstring& path);
