#include "BuiltGoToolchain.h"

#include "TestFiles.h"

#include <windows.h>
#include <shlwapi.h>

std::wstring useBuiltGoToolchain(EnvironmentGuard& env, const std::wstring& cacheName) {
    const std::wstring goRoot = programDirectory() + L"\\go\\goroot";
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
    const std::wstring folder = programDirectory() + L"\\go\\gopls\\" + (sizeof(void*) == 8 ? L"amd64" : L"386");
    return PathFileExistsW((folder + L"\\gopls.exe").c_str()) ? folder : std::wstring();
}

std::wstring useBuiltGopls(EnvironmentGuard& env, const std::wstring& goRoot) {
    const std::wstring gopls = builtGoplsDirectory();
    if (gopls.empty()) return gopls;
    env.set(L"PATH", gopls + L";" + goRoot + L"\\bin");
    env.set(L"GOBIN", goRoot + L"\\bin");
    return gopls;
}
