#pragma once
// Which engine answers: gopls when a gopls.exe is found, else gocode. Where gopls.exe is looked
// for, in order: each absolute entry of PATH, then bin of each absolute GOPATH entry, then
// %USERPROFILE%\go\bin (where `go install golang.org/x/tools/gopls@latest` puts it). A relative
// entry is never used: the editor's current folder must not choose a program. Pure C++.

#include <string>
#include <vector>

// The folders to look in, in order; an entry in double quotes is taken without them.
std::vector<std::wstring> goplsSearchFolders(const std::wstring& path, const std::wstring& gopath,
                                             const std::wstring& userProfile);

// The first folder of the list holding a file gopls.exe, joined with it, or an empty text.
// Win32: GoplsCompletion.cpp.
std::wstring locateGopls();
