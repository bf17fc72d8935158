# The front door. `make demo` and `make test` install what is missing first, so both work on a
# fresh Debian 12 machine (as root, or with sudo).

BUILD ?= build
JOBS ?= $(shell nproc)
CTEST_JOBS ?= $(shell n=$$(nproc); [ $$n -gt 8 ] && n=8; echo $$n)

.PHONY: all setup configure build prefix go demo test bench clean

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

# go.exe, gofmt.exe and the compiler tools for windows/386, built once from the distribution's sources.
go: setup
	@bash tools/build-go-windows.sh $(BUILD)/go

demo: build prefix go
	@bash tools/wine-run.sh $(BUILD) $(BUILD)/KeltoDemo.exe

test: build prefix go
	ctest --test-dir $(BUILD) -j$(CTEST_JOBS) --output-on-failure

bench: configure prefix
	cmake --build $(BUILD) -j$(JOBS) --target kelto_benchmarks
	@for b in $(BUILD)/bench_*.exe; do echo "== $$(basename $$b)"; bash tools/wine-run.sh $(BUILD) $$b || exit 1; done

clean:
	-@bash tools/wine-prefix.sh $(BUILD) stop 2>/dev/null
	rm -rf $(BUILD)
