# The two commands of the README: `make run` and `make test`. Everything else is a step of them.
BUILD ?= build
JOBS ?= $(shell nproc)
# Compiler cache, when the machine has one (developers' machines; CI builds once from clean).
LAUNCHER := $(if $(shell command -v ccache),-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)

# The sanitizer build: the whole test suite again with AddressSanitizer and UBSan.
SANITIZE_BUILD ?= $(BUILD)-sanitize
# Freed blocks wait in a quarantine of 32 MB (instead of 256) so that the tests that bound peak memory
# still measure the program and not the quarantine. No strict string checks: system libraries
# (the X keyboard library) rightly strndup buffers that hold no terminating NUL.
SANITIZER_ENV := ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:detect_stack_use_after_return=0:quarantine_size_mb=32 \
	LSAN_OPTIONS=suppressions=$(CURDIR)/tests/sanitize/leaks.supp:print_suppressions=0 \
	UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1:suppressions=$(CURDIR)/tests/sanitize/undefined.supp

# The fuzzing build (clang's libFuzzer) and how long `make fuzz` runs each fuzzer.
FUZZ_BUILD ?= $(BUILD)-fuzz
FUZZ_SECONDS ?= 600

.PHONY: all bootstrap configure build run test check sanitize fuzz fuzz-layout bench clean

all: build

bootstrap:
	@scripts/bootstrap.sh

configure: bootstrap
	@cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo $(LAUNCHER) >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

run: build
	@scripts/run.sh $(BUILD)

# Every test twice: the plain suite, then the same suite built with the sanitizers.
test: check sanitize

# The plain suite alone: the quick loop while working.
check: build
	@cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

# Tests labelled nonnative run none of our C++ code (formatting, Node-only checks), so the
# sanitizer build leaves them to the plain suite.
sanitize: bootstrap
	@cmake -S . -B $(SANITIZE_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DFERNWICK_SANITIZE=ON $(LAUNCHER) >/dev/null
	@cmake --build $(SANITIZE_BUILD) -j $(JOBS)
	@cd $(SANITIZE_BUILD) && $(SANITIZER_ENV) ctest --output-on-failure -j $(JOBS) --label-exclude nonnative

fuzz: bootstrap
	@CC=clang CXX=clang++ cmake -S . -B $(FUZZ_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DFERNWICK_FUZZ=ON $(LAUNCHER) >/dev/null
	@cmake --build $(FUZZ_BUILD) -j $(JOBS) --target fuzzers
	@tests/fuzz/run.sh $(FUZZ_BUILD) $(FUZZ_SECONDS)

# The layout against headless Chromium on random trees from a fresh first seed (printed; set
# LAYOUT_SEED to make a run again). Differing trees, minimised, land in
# $(BUILD)/artifacts/layout-random/differing-trees.json.
LAYOUT_SEED ?= random
LAYOUT_TREES ?= 1000
fuzz-layout: build
	@cd $(BUILD) && FERNWICK_LAYOUT_SEED=$(LAYOUT_SEED) FERNWICK_LAYOUT_TREES=$(LAYOUT_TREES) QT_QPA_PLATFORM=offscreen \
		tests/layout/layout_tests --gtest_filter='LayoutRandom.*'

bench: build
	@bench/run-all.sh $(BUILD)

clean:
	rm -rf $(BUILD) $(SANITIZE_BUILD) $(FUZZ_BUILD)
