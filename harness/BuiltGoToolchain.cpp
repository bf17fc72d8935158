#include "BuiltGoToolchain.h"

#include "TestFiles.h"

#include <windows.h>
#include <shlwapi.h>

namespace {

const wchar_t* architecture() { return sizeof(void*) == 8 ? L"amd64" : L"386"; }
std::wstring lineDirectory() { return programDirectory() + L"\\go\\" + builtGoLine(); }

}  // namespace

std::wstring builtGoLine() { return sizeof(void*) == 8 ? L"1.24" : L"1.27"; }

std::wstring builtGoRoot() { return lineDirectory() + L"\\goroot-" + architecture(); }

std::wstring useBuiltGoToolchain(EnvironmentGuard& env, const std::wstring& cacheName) {
    const std::wstring goRoot = builtGoRoot();
    if (!PathFileExistsW((goRoot + L"\\bin\\go.exe").c_str())) return std::wstring();
    // Wine hands the Linux environment on: nothing of a host Go setup may reach go.exe.
    for (const wchar_t* name : {L"GOBIN", L"GOPATH", L"GOFLAGS", L"GOOS", L"GOARCH", L"GOWORK", L"GOEXPERIMENT",
                                L"GO386", L"GOAMD64", L"GO111MODULE", L"CC", L"CXX"})
        env.unset(name);
    // The toolchain built for the tests is the one that runs: a go.mod asking for a newer Go makes
    // go.exe fail with its own message instead of trying to fetch that toolchain.
    env.set(L"GOTOOLCHAIN", L"local");
    env.set(L"GOROOT", goRoot);
    env.set(L"GOCACHE", programDirectory() + L"\\go\\" + cacheName);
    env.set(L"GOPROXY", L"off");
    env.set(L"GOSUMDB", L"off");
    env.set(L"GOENV", L"off");
    return goRoot;
}

std::wstring builtGoplsDirectory() {
    const std::wstring folder = lineDirectory() + L"\\gopls\\" + architecture();
    return PathFileExistsW((folder + L"\\gopls.exe").c_str()) ? folder : std::wstring();
}

std::wstring useBuiltGopls(EnvironmentGuard& env, const std::wstring& goRoot) {
    const std::wstring gopls = builtGoplsDirectory();
    if (gopls.empty()) return gopls;
    env.set(L"PATH", gopls + L";" + goRoot + L"\\bin");
    env.set(L"GOBIN", goRoot + L"\\bin");
    return gopls;
}
