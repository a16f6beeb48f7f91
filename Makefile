# SPDX-License-Identifier: MIT
# The two commands of the README: `make demo` and `make test`.
BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=
CMAKE_BUILD = MAKEFLAGS=--no-print-directory cmake --build $(BUILD) -j $(JOBS)

.PHONY: all deps test-deps configure build demo test test-sanitize test-threads test-windows dist-windows fuzz bench bench-windows soak clean

all: build

deps:
	@scripts/install-deps.sh

# What only the tests need (LibreOffice among it), so that a demo does without.
test-deps:
	@scripts/install-deps.sh tests

configure: deps
	@cmake -S . -B $(BUILD) $(CMAKE_FLAGS) >/dev/null

build: configure
	@$(CMAKE_BUILD)

# Reads and logs the built-in simulated meter through ACIDCOM2.so.
demo: configure
	@echo "building the driver libraries and acidcom in $(BUILD)"
	@$(CMAKE_BUILD) --target acidcom ACIDCOM2 ACIDCOM1 libacidcom >/dev/null
	@$(BUILD)/acidcom demo

test: test-deps build
	ctest --test-dir $(BUILD) -j $(JOBS) --output-on-failure

# The same suite built with AddressSanitizer and UndefinedBehaviorSanitizer.
test-sanitize: test-deps deps
	@cmake -S . -B $(BUILD)-sanitize -DACIDCOM_SANITIZE=ON >/dev/null
	@MAKEFLAGS=--no-print-directory cmake --build $(BUILD)-sanitize -j $(JOBS)
	LSAN_OPTIONS=suppressions=$(CURDIR)/tests/sanitizer/lsan.supp ctest --test-dir $(BUILD)-sanitize -j $(JOBS) --output-on-failure

# The tests in which many threads of one host read at once, under ThreadSanitizer.
test-threads: deps
	@cmake -S . -B $(BUILD)-tsan -DACIDCOM_TSAN=ON >/dev/null
	@MAKEFLAGS=--no-print-directory cmake --build $(BUILD)-tsan -j $(JOBS) --target fault_pty_tests companion_tests meter-sim
	TSAN_OPTIONS=halt_on_error=1 ctest --test-dir $(BUILD)-tsan -j $(JOBS) --output-on-failure -R "ManyThreads|MeterHandle|TurnWait|OtherReaders|SettledOnAHandle"

# The fuzzing harnesses (clang-14, libFuzzer) for FUZZ_SECONDS each, at once.
FUZZ_SECONDS ?= 60
fuzz:
	tests/fuzz/run_fuzzers.sh $(FUZZ_SECONDS)

# Cross-builds the Windows DLLs for 32-bit and 64-bit hosts, checks their export
# tables and, where Wine can be had, runs the Windows host tests under it; by
# hand a missing Wine is a skip, said again at the end; under CI=true a failure.
test-windows: test-deps build
	@scripts/install-deps.sh windows
	tests/windows/build_and_test.sh 32 build-win $(BUILD)
	tests/windows/build_and_test.sh 64 build-win64 $(BUILD)
	@for tree in build-win build-win64; do \
	    [ ! -s $$tree/wine-skipped ] || { echo "test-windows: the tests under Wine of $$tree were skipped:"; sed 's/^/    /' $$tree/wine-skipped; }; \
	done

# The downloads for Windows hosts: build-win/acidcom-windows-x86.zip (32-bit)
# and build-win64/acidcom-windows-x64.zip (64-bit).
dist-windows: deps
	@scripts/install-deps.sh windows
	@for width in i686:build-win x86_64:build-win64; do \
	    echo "dist-windows: configuring $${width#*:} for $${width%:*} (mingw-w64)"; \
	    cmake -S . -B $${width#*:} -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-$${width%:*}.cmake --no-warn-unused-cli >/dev/null && \
	    echo "dist-windows: building the DLLs, acidcom.exe and the zip in $${width#*:} (a few minutes the first time)" && \
	    MAKEFLAGS=--no-print-directory cmake --build $${width#*:} -j $(JOBS) --target dist >/dev/null || exit 1; \
	done
	@echo "dist-windows: the downloads:"
	@ls -l build-win/acidcom-windows-x86.zip build-win64/acidcom-windows-x64.zip

# A reading through the library beside pyserial and a C poll loop (docs/performance.md).
bench: build
	@scripts/install-deps.sh bench
	$(BUILD)/reading_bench

# The same figures for ACIDCOM2.DLL of both widths under Wine (docs/performance.md).
bench-windows: build
	@scripts/install-deps.sh windows
	@for width in i686:build-win x86_64:build-win64; do \
	    cmake -S . -B $${width#*:} -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-$${width%:*}.cmake >/dev/null && \
	    $(MAKE) --no-print-directory -C $${width#*:} -j $(JOBS) wine_bench ACIDCOM2 >/dev/null && \
	    bench/run_wine_bench.sh $${width#*:} $(BUILD) || exit 1; \
	done

# 100 000 readings through ACIDCOM2.so; descriptors and memory must not grow.
soak: build
	$(BUILD)/soak

clean:
	rm -rf $(BUILD) $(BUILD)-sanitize $(BUILD)-tsan build-fuzz build-win build-win64
