# The two commands a person needs are `make run` and `make test`; each does its own set-up.
SANITIZE ?= 0
JOBS ?= $(shell nproc)

ifeq ($(SANITIZE),1)
# The sanitizer run covers the C++ suites, those driving the testhost included. The desktop host
# (with its checks) and the benchmarks are not built for it, and the front-end and browser suites
# (ui_*) run in the ordinary `make test` only: that keeps CI's second run short.
BUILD_DIR := build-asan
CMAKE_FLAGS := -DTOLVARIUM_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug -DTOLVARIUM_DESKTOP=OFF \
  -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON
TEST_ARGS := -E '^ui_'
else
BUILD_DIR := build
CMAKE_FLAGS := -DCMAKE_BUILD_TYPE=RelWithDebInfo
endif

.PHONY: setup ui build fuzz-build fuzz-test test fuzz run bench clean

setup:
	@scripts/setup
	@scripts/ui-deps

ui: setup
	@scripts/ui-build

build: setup ui
	@cmake -S . -B $(BUILD_DIR) -G Ninja $(CMAKE_FLAGS) >/dev/null
	@cmake --build $(BUILD_DIR) -j $(JOBS)

# The fuzz targets have their own clang build (build-fuzz/, scripts/fuzz), sanitizers included:
# `make fuzz` runs each for FUZZ_SECONDS, `make fuzz-test` each for a bounded time on its corpus.
# `make test` runs that bounded run after the suites; `make test SANITIZE=1` leaves it out, since
# the fuzz build already runs under both sanitizers.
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

clean:
	rm -rf build build-asan build-fuzz
