// A document path with no go.mod above it -> directory, GOPATH tree, package and command line of
// goCommand and goRUN.
// Input: byte 0 picks the command (fmt, test, install, run; bit 2 adds arguments); the rest is
// NUL-separated: the path, then a path the same command was bound to before it, then the go
// executable (a fixed one when absent).

#include "FuzzInput.h"

#include "gocmd/CommandModel.h"
#include "text/FolderPaths.h"
#include "text/Text.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

const wchar_t* const kNames[] = {L"fmt", L"test", L"install", L"run"};

std::unique_ptr<goCommand> makeCommand(size_t pick) {
    const std::wstring name = kNames[pick & 3u];
    if (name == L"run") return std::make_unique<goRUN>();
    return std::make_unique<goCommand>(name, (pick & 4u) != 0 ? L"-v" : L"");
}

struct Outcome {
    bool bound;
    std::wstring directory, gopath, package, commandLine;
    bool operator==(const Outcome& o) const {
        return bound == o.bound && directory == o.directory && gopath == o.gopath && package == o.package &&
               commandLine == o.commandLine;
    }
};

Outcome bind(goCommand& command, const std::wstring& goExe, const std::wstring& path) {
    const bool bound = command.bindToFile(goExe, path, FileSurroundings{});
    return Outcome{bound, command.directory(), command.gopath(), command.package(), command.commandLine()};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const size_t pick = data[0];
    const std::vector<std::wstring> pieces = splitText(fuzzinput::units(data + 1, size - 1), std::wstring(1, L'\0'));
    const std::wstring& path = pieces[0];
    const std::wstring earlierPath = pieces.size() > 1 ? pieces[1] : L"C:\\work\\go\\src\\example\\hello\\main.go";
    const std::wstring goExe = pieces.size() > 2 ? pieces[2] : L"C:\\Go\\bin\\go.exe";
    const bool isRun = (pick & 3u) == 3u;

    auto command = makeCommand(pick);
    const Outcome fresh = bind(*command, goExe, path);

    // The directory is the path up to its last backslash, or the whole path without one.
    const size_t slash = path.rfind(L'\\');
    FUZZ_CHECK(fresh.directory == (slash == std::wstring::npos ? path : path.substr(0, slash)));

    // The first component named "src" behind the volume root (a computer or share named "src" is
    // no folder) splits the directory; both sides must be non-empty.
    std::wstring target;
    {
        const std::vector<std::wstring> components = splitText(fresh.directory, L"\\");
        const size_t root = volumeRootLength(fresh.directory);
        size_t src = 0;
        for (size_t start = 0; src < components.size(); start += components[src].size() + 1, ++src) {
            if (components[src] == L"src" && (root == 0 || start > root)) break;
        }
        const std::vector<std::wstring> before(components.begin(), components.begin() + static_cast<ptrdiff_t>(src));
        const std::vector<std::wstring> behind(
            components.begin() + static_cast<ptrdiff_t>(std::min(src + 1, components.size())), components.end());
        const std::wstring gopath = fuzzinput::join(before, L"\\");
        const std::wstring package = fuzzinput::join(behind, L"\\");
        const bool derivable = src < components.size() && !before.empty() && !gopath.empty() && !package.empty();
        // go run runs the file wherever it is; the tree is still known for the child's GOPATH.
        FUZZ_CHECK(fresh.bound == (isRun || derivable));
        if (derivable) {
            FUZZ_CHECK(fresh.gopath + L"\\src\\" + fresh.package == fresh.directory);
            FUZZ_CHECK(fresh.gopath == gopath && fresh.package == package);
        } else {
            FUZZ_CHECK(fresh.gopath.empty() && fresh.package.empty());
        }
        if (!fresh.bound) FUZZ_CHECK(fresh.commandLine.empty());
        target = isRun ? path : fresh.package;
    }

    // The command line starts with the go executable and ends with the target, quoted as go.exe
    // reads it back (an empty one names nothing); unquoted, it holds no blank, tab or quote.
    if (fresh.bound) {
        FUZZ_CHECK(fuzzinput::startsWith(fresh.commandLine, goExe + L" "));
        const std::wstring written = target.empty() ? std::wstring() : commandLineArgument(target);
        FUZZ_CHECK(fuzzinput::endsWith(fresh.commandLine, L" " + written));
        FUZZ_CHECK(written == target ? target.find_first_of(L" \t\"") == std::wstring::npos
                                     : written.size() >= target.size() + 2 && written.front() == L'"' && written.back() == L'"');
    }

    // A command bound to another file before gives what a fresh one gives.
    auto reused = makeCommand(pick);
    bind(*reused, goExe, earlierPath);
    FUZZ_CHECK(bind(*reused, goExe, path) == fresh);
    return 0;
}
