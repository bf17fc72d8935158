#include "gocmd/CommandModel.h"

#include "text/Text.h"

bool takesBuildFlags(const std::wstring& name) {
    return name == L"build" || name == L"test" || name == L"install" || name == L"run" || name == L"vet";
}

goCommand::goCommand(std::wstring name, std::wstring args) : name_(std::move(name)), args_(std::move(args)) {}

bool goCommand::bindToFile(const std::wstring& goExe, const std::wstring& filePath, const FileSurroundings& around) {
    // Nothing derived from a file bound before may survive a binding that fails for this one.
    filePath_ = filePath;
    childGopath_.clear();
    commandLine_.clear();
    target_ = chooseCommandTarget(filePath, runsProgram(), around);
    if (actsOnModuleRoot()) {
        if (target_.mode != GoMode::kModule) return false;
        target_.directory = target_.moduleRoot;
        // A drive's root as "C:" would be the drive's current folder, not its root.
        if (target_.directory.size() == 2 && target_.directory[1] == L':') target_.directory += L'\\';
        target_.argument.clear();
    } else if (target_.argument.empty() && !runsProgram()) {
        return false;  // go run of an empty path (an editor that gave none) still runs, as it always has
    }

    commandLine_ = goExe + L" ";
    if (!args_.empty()) commandLine_ += args_ + L" ";
    commandLine_ += name_;
    // The user's flags (as they wrote them), then the command's own, each one argument.
    if (!extras_.flags.empty() && takesBuildFlags(name_)) commandLine_ += L" " + extras_.flags;
    std::vector<std::wstring> flags = flags_;
    if (discardsProgram() && packageClauseName(around.head) == "main") flags.insert(flags.begin(), {L"-o", L"NUL"});
    for (const std::wstring& flag : flags) commandLine_ += L" " + commandLineArgument(flag);
    if (actsOnModuleRoot()) return true;
    // An empty target (go run of a document with no path) names nothing, as it always has.
    commandLine_ += L" ";
    if (!target_.argument.empty()) commandLine_ += commandLineArgument(target_.argument);
    return true;
}
