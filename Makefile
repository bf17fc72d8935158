# The front door. `make demo` and `make test` install what is missing first, so both work on a
# fresh Debian 12 machine (as root, or with sudo).

BUILD ?= build
JOBS ?= $(shell nproc)
CTEST_JOBS ?= $(shell n=$$(nproc); [ $$n -gt 8 ] && n=8; echo $$n)
FUZZ_SECONDS ?= 60

.PHONY: all setup configure build prefix go demo test test-win32 test-x64 test-native test-dist fuzz bench dist clean

all: build

setup:
	@bash tools/setup.sh

$(BUILD)/CMakeCache.txt:
	cmake --preset win32 -B $(BUILD) >/dev/null

configure: setup $(BUILD)/CMakeCache.txt

build: configure
	cmake --build $(BUILD) -j$(JOBS)

prefix: setup
	@bash tools/wine-prefix.sh $(BUILD)

# The Go line of the 32-bit suite and the demo, the newest: Go 1.27's go.exe, gofmt.exe and
# compiler tools and gopls 0.22's gopls.exe for windows/386, built once from Debian's testing
# suite into build/go/1.27. The 64-bit suite's line (Go 1.24, gopls 0.16) is tools/x64.sh's.
GO_LINE ?= 1.27
go: setup
	@bash tools/build-go-windows.sh $(BUILD)/go $(GO_LINE) 386
	@bash tools/build-gopls-windows.sh $(BUILD)/go $(GO_LINE) 386

demo: build prefix go
	@bash tools/wine-run.sh $(BUILD) $(BUILD)/KeltoDemo.exe

# The whole suite: the 32-bit DLL, the 64-bit DLL, and the pure logic natively with sanitizers
# plus a short run of every fuzz target.
test: test-win32 test-x64 test-native test-dist

# A test program that Wine fails to start (seen once in a fresh prefix), or whose windows lost the
# desktop's activation to a test beside it, gets two more tries; a test that fails three times
# fails the run.
test-win32: build prefix go
	ctest --test-dir $(BUILD) -j$(CTEST_JOBS) --output-on-failure --repeat until-pass:3

test-x64: setup go
	@bash tools/x64.sh test

test-native: setup
	@bash tools/native.sh test

fuzz: setup
	@bash tools/native.sh fuzz $(FUZZ_SECONDS)

# Every benchmark of the 32-bit build, but the gopls one, which runs in the 64-bit build against
# the windows/amd64 gopls.exe, and the debugger's, which needs 64-bit Windows and dlv.exe (64-bit
# build too); each prints its ratios, and a missed target fails the run at the end.
bench: configure prefix go
	cmake --build $(BUILD) -j$(JOBS) --target kelto_benchmarks
	@missed=""; \
	for b in $(BUILD)/bench_*.exe; do \
	  [ "$$(basename $$b)" = bench_gopls.exe ] && continue; \
	  [ "$$(basename $$b)" = bench_debug.exe ] && continue; \
	  echo "== $$(basename $$b)"; bash tools/wine-run.sh $(BUILD) $$b || missed="$$missed $$(basename $$b)"; \
	done; \
	echo "== bench_gopls.exe, bench_debug.exe (64-bit)"; bash tools/x64.sh bench || missed="$$missed bench_gopls.exe/bench_debug.exe"; \
	if [ -n "$$missed" ]; then echo "missed:$$missed"; exit 1; fi

dist: setup
	@bash tools/dist.sh

# The packages, unpacked and checked, once both builds have passed their suites.
test-dist: test-win32 test-x64
	@bash tools/dist.sh

clean:
	-@bash tools/wine-prefix.sh $(BUILD) stop 2>/dev/null
	-@bash tools/wine-prefix.sh build-x64 stop 2>/dev/null
	rm -rf $(BUILD) build-x64 build-native dist
