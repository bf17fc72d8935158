#pragma once
// The Windows Go toolchain (Go 1.24, for this program's architecture) and gopls.exe built from the
// next Debian release's packages into build/go, for the tests and the demo that run a real go.exe
// or gopls.exe.

#include "EnvironmentGuard.h"

#include <string>

// Points this process (and so the editor's children) at build/go/goroot: GOROOT, a build cache of
// its own, no network, GOTOOLCHAIN=local; clears whatever of a host Go setup Wine hands on. Returns the toolchain's
// root, or an empty text when it has not been built.
std::wstring useBuiltGoToolchain(EnvironmentGuard& env, const std::wstring& cacheName);

// The folder of the gopls.exe built for this program's architecture (build/go/gopls/386 or amd64),
// or an empty text when it has not been built.
std::wstring builtGoplsDirectory();

// Puts the built gopls.exe's folder and then goRoot's bin on PATH (gopls runs go.exe through PATH;
// nothing else is on it) and GOBIN at goRoot's bin. Returns gopls's folder, or an empty text (and
// changes nothing) when gopls.exe has not been built.
std::wstring useBuiltGopls(EnvironmentGuard& env, const std::wstring& goRoot);
