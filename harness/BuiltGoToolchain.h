#pragma once
// The Windows Go toolchain and gopls.exe built from Debian's packages into build/go, for the tests
// and the demo that run a real go.exe or gopls.exe. Each build tests one Go line, for its own
// architecture: the 32-bit build the newest (Go 1.27 and gopls 0.22, from the testing suite), the
// 64-bit build the next release's (Go 1.24 and gopls 0.16); go\LINE beside the program holds it.

#include "EnvironmentGuard.h"

#include <string>

// The Go line this program runs: "1.27" or "1.24", as go.exe names its version (go1.27.3).
std::wstring builtGoLine();

// The root of the toolchain built for this program's architecture (go\LINE\goroot-386 or -amd64),
// whether it has been built or not.
std::wstring builtGoRoot();

// Points this process (and so the editor's children) at the built toolchain: GOROOT, a build cache
// of its own, no network, GOTOOLCHAIN=local; clears whatever of a host Go setup Wine hands on.
// Returns the toolchain's root, or an empty text when it has not been built.
std::wstring useBuiltGoToolchain(EnvironmentGuard& env, const std::wstring& cacheName);

// The folder of the gopls.exe built for this program's architecture (go\LINE\gopls\386 or amd64),
// or an empty text when it has not been built.
std::wstring builtGoplsDirectory();

// Puts the built gopls.exe's folder and then goRoot's bin on PATH (gopls runs go.exe through PATH;
// nothing else is on it) and GOBIN at goRoot's bin. Returns gopls's folder, or an empty text (and
// changes nothing) when gopls.exe has not been built.
std::wstring useBuiltGopls(EnvironmentGuard& env, const std::wstring& goRoot);
