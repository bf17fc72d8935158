#include "gocmd/CommandModel.h"

#include "text/Text.h"

goCommand::goCommand(std::wstring name, std::wstring args) : name_(std::move(name)), args_(std::move(args)) {}

void goCommand::setFile(const std::wstring& filePath) {
    // Nothing derived from a file bound before may survive a derivation that fails for this one.
    gopath_.clear();
    package_.clear();
    commandLine_.clear();
    filePath_ = filePath;
    directory_ = filePath;
    const size_t slash = directory_.rfind(L'\\');
    if (slash != std::wstring::npos) directory_.resize(slash);
}

bool goCommand::derivePackage() {
    // The first path component named exactly "src" splits the directory into the GOPATH tree
    // before it and the package path behind it; both must be non-empty.
    size_t start = 0;
    while (start <= directory_.size()) {
        size_t end = directory_.find(L'\\', start);
        if (end == std::wstring::npos) end = directory_.size();
        if (directory_.compare(start, end - start, L"src") == 0) {
            // start - 1 is the separator in front of "src": the tree needs a unit before it.
            if (start < 2 || end + 1 >= directory_.size()) return false;
            gopath_ = directory_.substr(0, start - 1);
            package_ = directory_.substr(end + 1);
            return true;
        }
        start = end + 1;
    }
    return false;
}

bool goCommand::composeCommandLine(const std::wstring& goExe, std::wstring target) {
    quoteIfSpaced(target);
    commandLine_ = goExe + L" ";
    if (!args_.empty()) commandLine_ += args_ + L" ";
    commandLine_ += name_ + L" " + target;
    return true;
}

bool goCommand::buildCommandLine(const std::wstring& goExe) {
    if (!derivePackage()) return false;
    return composeCommandLine(goExe, package_);
}

bool goRUN::buildCommandLine(const std::wstring& goExe) { return composeCommandLine(goExe, filePath()); }

bool goCommand::bindToFile(const std::wstring& goExe, const std::wstring& filePath) {
    setFile(filePath);
    return buildCommandLine(goExe);
}
