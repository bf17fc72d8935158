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
    // go run of an empty path (an editor that gave none) still runs, as it always has.
    if (target_.argument.empty() && !runsProgram()) return false;

    std::wstring argument = target_.argument;
    quoteIfSpaced(argument);
    commandLine_ = goExe + L" ";
    if (!args_.empty()) commandLine_ += args_ + L" ";
    commandLine_ += name_ + L" ";
    if (!extras_.flags.empty() && takesBuildFlags(name_)) commandLine_ += extras_.flags + L" ";
    commandLine_ += argument;
    return true;
}
