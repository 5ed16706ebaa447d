# The two commands a person needs are `make run` and `make test`; each does its own set-up.
SANITIZE ?= 0
JOBS ?= $(shell nproc)

ifeq ($(SANITIZE),1)
# The sanitizer build (build-asan/, scripts/sanitizer-build) is also the fuzz targets' build, so
# its core is compiled once for both. Its run covers every C++ suite, those driving the testhost
# included; the desktop host and the benchmarks are not built for it, the front-end and browser
# suites (ui_*) run in the ordinary `make test` only, and the fuzz targets' bounded run belongs to
# the ordinary `make test` as well.
BUILD_DIR := build-asan
TEST_ARGS := -E '^(ui_|fuzz\.)'
else
BUILD_DIR := build
TEST_ARGS :=
endif

.PHONY: setup ui build fuzz-build fuzz-test test fuzz run bench bench-short package clean

setup:
	@scripts/setup
	@scripts/ui-deps

ui: setup
	@scripts/ui-build

ifeq ($(SANITIZE),1)
build: setup ui
	@JOBS=$(JOBS) scripts/sanitizer-build
else
build: setup ui
	@cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	@cmake --build build -j $(JOBS)
endif

# The fuzz targets (tests/fuzz, scripts/fuzz): `make fuzz` runs each for FUZZ_SECONDS,
# `make fuzz-test` each for a bounded time on its corpus, which `make test` does after the suites.
FUZZ_SECONDS ?= 60

fuzz-build: setup ui
	@JOBS=$(JOBS) scripts/fuzz build

fuzz-test: fuzz-build
	@scripts/fuzz test

ifeq ($(SANITIZE),1)
test: build
	@scripts/test $(BUILD_DIR) $(TEST_ARGS)
else
test: build fuzz-build
	@scripts/test $(BUILD_DIR)
	@scripts/fuzz test
endif

fuzz: fuzz-build
	@scripts/fuzz run $(FUZZ_SECONDS)

run: build
	@scripts/run $(BUILD_DIR)

bench: build
	@scripts/bench $(BUILD_DIR)

# Every bench once at its smallest size, within its own time bound: CI's check that none broke.
bench-short: build
	@scripts/bench --short $(BUILD_DIR)

# The Debian package of the ordinary build: build/package/tolvarium_<version>_amd64.deb.
package: build
	@cmake --build build --target package >/dev/null
	@ls build/package/tolvarium_*.deb

clean:
	rm -rf build build-asan build-fuzz
