# The two entry points of the README. Both install what they need first.
BUILD ?= build
JOBS ?= $(shell nproc)
WERROR ?= $(if $(CI),ON,OFF)
# Lets ccache hit across checkouts in other folders (CI builds a fresh clone).
export CCACHE_BASEDIR := $(CURDIR)
# Precompiled headers are cacheable only with these relaxed checks.
export CCACHE_SLOPPINESS ?= pch_defines,time_macros,include_file_mtime,include_file_ctime

.PHONY: test run build build-tests configure deps bench fuzz format clean

deps:
	@scripts/install-deps

configure: deps
	@cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUILL_WERROR=$(WERROR) >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS) --target all benches

# What the tests need: everything but the benchmarks.
build-tests: configure
	@cmake --build $(BUILD) -j $(JOBS)

# A test that fails is run once more before the run counts it failed: on a
# small, busy runner a window-system or socket test now and then misses its
# time. Its first failure is still printed in full. Many tests wait on
# sockets, servers and real-time play and leave a processor idle, so the
# benchmarks are compiled meanwhile, one unit at a time and at the lowest
# priority; their log is printed when they fail to build.
test: build-tests
	@nice -n 19 cmake --build $(BUILD) -j 1 --target benches >$(BUILD)/benches.log 2>&1 & benches=$$!; \
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS) --repeat until-pass:2; tests=$$?; \
	wait $$benches; built=$$?; \
	if [ $$built -ne 0 ]; then cat $(BUILD)/benches.log; echo "The benchmarks did not build." >&2; fi; \
	[ $$tests -eq 0 ] && [ $$built -eq 0 ]

run: build
	@$(BUILD)/bin/quillmoor

bench: build
	@for b in $(BUILD)/bin/bench_*; do $$b; done

fuzz: deps
	@scripts/run-fuzz

format:
	@git ls-files '*.h' '*.cpp' | xargs clang-format -i

clean:
	@rm -rf $(BUILD)
