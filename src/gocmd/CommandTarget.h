#pragma once
// Where a go command acts for a file, decided from the file's path, what the disk holds above it,
// the editor's GO111MODULE and the file's first bytes: module mode (the package of the file's
// folder, "."), a GOPATH tree (the package path after "src") or neither. Pure: the Win32 half
// (CommandExecution.cpp) looks at the disk and the environment and hands the answers in.

#include "text/FolderPaths.h"  // enclosingFolders, splitAtSrc

#include <functional>
#include <string>
#include <string_view>
#include <vector>

enum class GoMode {
    kModule,   // a go.mod in the file's folder or above, and GO111MODULE is not "off"
    kGopath,   // no go.mod above (or GO111MODULE=off), a "src" folder in the path
    kNeither,  // no go.mod above and no "src" folder: a package command has nothing to act on
};

// What the Win32 half found around a file.
struct FileSurroundings {
    // True when the folder (no trailing backslash; a drive root is "C:") holds a file go.mod.
    // Asked innermost first, and no more once one answers true. Empty: nothing holds one.
    std::function<bool(const std::wstring& folder)> holdsGoMod;
    std::wstring go111module;  // the editor's GO111MODULE, empty when unset
    std::string head;          // the file's first bytes (kFileHeadBytes at most), for the build constraint
};

// How much of a file is read for the build-constraint check: more than any header comment needs.
constexpr size_t kFileHeadBytes = 64 * 1024;

struct CommandTarget {
    GoMode mode = GoMode::kNeither;
    std::wstring directory;   // the file's folder, where the child runs
    // What follows the sub-command, unquoted; for a package command, empty when there is nothing to act on.
    std::wstring argument;
    std::wstring moduleRoot;  // module mode: the folder holding go.mod
    std::wstring tree;        // the GOPATH tree before "src", when the path has one
    std::wstring package;     // the package path after "src", when the path has one
    bool runsFileAlone = false;  // go run names the file itself rather than the folder's package
};

// The decision for one file. runsProgram: go run (a program), otherwise fmt, test or install (a package).
CommandTarget chooseCommandTarget(const std::wstring& filePath, bool runsProgram, const FileSurroundings& around);

// The path up to its last backslash, or the whole path without one.
std::wstring folderOf(const std::wstring& path);

// The file's head is read as go reads a Go file: past a UTF-8 byte order mark, then the blank lines
// and comments it may start with, to its package clause.
// True when a "//go:build ignore" or "// +build ignore" line stands before the package clause.
bool excludedByIgnoreConstraint(std::string_view head);
// The name in the package clause, empty when the head has none.
std::string packageClauseName(std::string_view head);

// True when one of the GOPATH list's entries (';'-separated) names the tree: letters compared
// without case (ASCII), trailing backslashes not counted.
bool gopathListHoldsTree(std::wstring_view gopathList, std::wstring_view tree);

// What a GOPATH-mode command does to GOPATH, given the editor's value (empty when unset).
struct GopathPlan {
    bool setEditorGopath = false;  // the editor's GOPATH is unset or empty: it becomes the tree
    std::wstring childGopath;      // non-empty: the child alone gets this GOPATH
};
// A package command sets the editor's GOPATH when it is unset; go run never sets it. Either way,
// when it is set and holds no entry that is the file's tree, the child gets the tree first.
GopathPlan planGopath(const std::wstring& tree, const std::wstring& editorGopath, bool runsProgram);
