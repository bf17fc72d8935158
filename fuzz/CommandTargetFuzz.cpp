// Where a go command acts: a path, the folders said to hold a go.mod and a file head -> the folders
// looked at, the mode, the module root and the argument, and the ignore-constraint scan of the head.
// Input: byte 0 picks go run (bit 0) and GO111MODULE (bits 1-2: unset, on, off, auto); the rest is
// NUL-separated: the path, the file's head (its bytes as given), then folders that hold a go.mod.

#include "FuzzInput.h"

#include "gocmd/CommandTarget.h"
#include "text/Text.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

const wchar_t* const kGo111module[] = {L"", L"on", L"off", L"auto"};

std::vector<std::string> bytePieces(const uint8_t* data, size_t size) {
    std::vector<std::string> pieces(1);
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == 0) pieces.emplace_back();
        else pieces.back().push_back(static_cast<char>(data[i]));
    }
    return pieces;
}

std::wstring unitsOf(const std::string& bytes) {
    return fuzzinput::units(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const bool runsProgram = (data[0] & 1u) != 0;
    const std::wstring go111module = kGo111module[(data[0] >> 1) & 3u];
    const std::vector<std::string> pieces = bytePieces(data + 1, size - 1);
    const std::wstring path = unitsOf(pieces[0]);
    const std::string head = pieces.size() > 1 ? pieces[1] : std::string();
    std::vector<std::wstring> goModFolders;
    for (size_t i = 2; i < pieces.size(); ++i) goModFolders.push_back(unitsOf(pieces[i]));

    // Each folder above is the one before it cut at a backslash, and none comes twice.
    const std::wstring folder = folderOf(path);
    const std::vector<std::wstring> folders = enclosingFolders(folder);
    for (size_t i = 1; i < folders.size(); ++i) {
        FUZZ_CHECK(folders[i].size() < folders[i - 1].size());
        FUZZ_CHECK(folders[i - 1].compare(0, folders[i].size(), folders[i]) == 0);
        FUZZ_CHECK(folders[i - 1][folders[i].size()] == L'\\');
    }
    if (folders.empty()) FUZZ_CHECK(folder.find_first_not_of(L'\\') == std::wstring::npos);
    else FUZZ_CHECK(folder.compare(0, folders[0].size(), folders[0]) == 0);

    FileSurroundings around;
    std::vector<std::wstring> asked;
    around.holdsGoMod = [&](const std::wstring& candidate) {
        asked.push_back(candidate);
        return std::find(goModFolders.begin(), goModFolders.end(), candidate) != goModFolders.end();
    };
    around.go111module = go111module;
    around.head = head;
    const CommandTarget target = chooseCommandTarget(path, runsProgram, around);

    // The disk is asked about the enclosing folders in order, up to the first that holds a go.mod.
    FUZZ_CHECK(asked.size() <= folders.size());
    FUZZ_CHECK(std::equal(asked.begin(), asked.end(), folders.begin()));
    const auto found = std::find_first_of(folders.begin(), folders.end(), goModFolders.begin(), goModFolders.end());
    const bool module = go111module != L"off" && found != folders.end();
    FUZZ_CHECK((target.mode == GoMode::kModule) == module);
    if (module) {
        FUZZ_CHECK(target.moduleRoot == *found && target.tree.empty() && target.package.empty());
    } else {
        FUZZ_CHECK(target.moduleRoot.empty() && (target.mode == GoMode::kGopath) == !target.tree.empty());
    }
    FUZZ_CHECK(target.directory == folder);

    const bool excluded = excludedByIgnoreConstraint(head);
    if (runsProgram) {
        FUZZ_CHECK(target.runsFileAlone == (!module || excluded));
        FUZZ_CHECK(target.argument == (target.runsFileAlone ? path : L"."));
    } else {
        FUZZ_CHECK(target.argument == (module ? L"." : target.package));
    }

    // What follows a complete line cannot undo a constraint found before it; code first leaves none.
    if (excluded) FUZZ_CHECK(excludedByIgnoreConstraint(head + "\npackage p\n//go:build !ignore\n"));
    FUZZ_CHECK(!excludedByIgnoreConstraint("package p\n" + head));
    return 0;
}
