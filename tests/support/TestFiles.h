#pragma once
// Files and folders for tests: the program's own folder and the fixtures built beside it, whole
// files written and read as bytes, folder trees made, copied and removed, fresh temporary folders.

#include <string>

// The folder of the running program, and build/fixtures beside it.
std::wstring programDirectory();
std::wstring fixturesDirectory();

bool writeFileBytes(const std::wstring& path, const std::string& bytes);
std::string readFileBytes(const std::wstring& path);  // empty when it cannot be read

// Every missing folder of an absolute path ("C:\a\b\c" makes a, a\b and a\b\c); true when it exists.
bool makeDirectories(const std::wstring& path);
bool copyDirectoryTree(const std::wstring& from, const std::wstring& to);
void removeDirectoryTree(const std::wstring& path);  // what cannot be removed stays, silently

// A fresh empty folder under the system's temporary folder, named after the hint and this process;
// empty when none can be made. The caller removes it.
std::wstring makeTemporaryDirectory(const std::wstring& hint);
