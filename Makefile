# The two entry points of the README. Both install what they need first.
BUILD ?= build
JOBS ?= $(shell nproc)
WERROR ?= $(if $(CI),ON,OFF)
# Lets ccache hit across checkouts in other folders (CI builds a fresh clone).
export CCACHE_BASEDIR := $(CURDIR)
# Precompiled headers are cacheable only with these relaxed checks.
export CCACHE_SLOPPINESS ?= pch_defines,time_macros,include_file_mtime,include_file_ctime

.PHONY: test run build configure deps bench fuzz format clean

deps:
	@scripts/install-deps

configure: deps
	@cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUILL_WERROR=$(WERROR) >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

# A test that fails is run once more before the run counts it failed: on a
# small, busy runner a window-system or socket test now and then misses its
# time. Its first failure is still printed in full.
test: build
	@ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS) --repeat until-pass:2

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
