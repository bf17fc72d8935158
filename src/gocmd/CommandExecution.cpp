// The parts of goCommand that touch the editor process: the disk around the file, its environment
// and the child it starts.
#include "gocmd/CommandModel.h"

#include "process/ProcessRunner.h"
#include "process/UniqueHandle.h"
#include "text/Text.h"

#include <windows.h>

#include <vector>

namespace {

bool holdsGoMod(const std::wstring& folder) {
    const DWORD attributes = GetFileAttributesW((folder + L"\\go.mod").c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

// The file's first bytes; a file that cannot be read gives none, and then has no build constraint.
std::string fileHead(const std::wstring& path) {
    const HANDLE opened = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (opened == INVALID_HANDLE_VALUE) return std::string();
    const UniqueHandle file(opened);
    std::string head(kFileHeadBytes, '\0');
    size_t got = 0;
    DWORD read = 0;
    while (got < head.size() &&
           ReadFile(file.get(), &head[got], static_cast<DWORD>(head.size() - got), &read, nullptr) && read > 0) {
        got += read;
    }
    head.resize(got);
    return head;
}

}  // namespace

bool goCommand::bindToFile(const std::wstring& goExe, const std::wstring& filePath) {
    FileSurroundings around;
    around.holdsGoMod = holdsGoMod;
    around.go111module = readEnvVar(L"GO111MODULE");
    // go run asks about the build constraint, go build about the package clause.
    if (runsProgram() || discardsProgram()) around.head = fileHead(filePath);
    return bindToFile(goExe, filePath, around);
}

bool goCommand::prepareEnvironment() {
    childGopath_.clear();
    if (mode() != GoMode::kGopath) return true;  // a module file never gets the editor's GOPATH set
    const GopathPlan plan = planGopath(gopath(), readEnvVar(L"GOPATH"), runsProgram());
    childGopath_ = plan.childGopath;
    if (!plan.setEditorGopath) return true;
    return SetEnvironmentVariableW(L"GOPATH", gopath().c_str()) != FALSE;
}

int32_t goCommand::execute(RunWatch* watch) {
    if (!prepareEnvironment()) return 0;
    ProcessRunner runner(commandLine(), directory());
    for (const auto& [name, value] : extras_.environment) runner.setEnvironmentOverride(name, value);
    if (!childGopath_.empty()) runner.setEnvironmentOverride(L"GOPATH", childGopath_);
    runner.keepAtMost(kKeptBytesPerStream);  // it runs as long as it likes: what it prints is bounded
    if (watch != nullptr) watch->prepare(runner);
    if (!runner.start()) return 200;
    if (watch != nullptr) watch->watch(runner);
    if (!runner.waitFor(INFINITE)) return 201;
    if (!runner.collectOutput()) return 203;
    if (watch != nullptr) watch->finish(runner);
    exitCode_ = static_cast<int32_t>(runner.exitCode());
    stdoutText_ = runner.stdoutText();
    stderrText_ = runner.stderrText();
    stderrBytesLeftOut_ = runner.stderrBytesLeftOut();
    return exitCode_;
}
