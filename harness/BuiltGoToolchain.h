#pragma once
// The windows/386 Go toolchain built from the distribution's sources into build/go/goroot, for the
// tests and the demo that run a real go.exe.

#include "EnvironmentGuard.h"

#include <string>

// Points this process (and so the editor's children) at build/go/goroot: GOROOT, a build cache of
// its own, no network; clears whatever of a host Go setup Wine hands on. Returns the toolchain's
// root, or an empty text when it has not been built.
std::wstring useBuiltGoToolchain(EnvironmentGuard& env, const std::wstring& cacheName);
