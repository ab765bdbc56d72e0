# Set-up and everyday commands; see README.md.
BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=

ASAN_BUILD ?= build-asan
TSAN_BUILD ?= build-tsan
FUZZ_BUILD ?= build-fuzz
FUZZ_TIME ?= 600
FUZZ_SMOKE_TIME ?= 20

.PHONY: setup configure build test sanitize sanitize-threads fuzz-build fuzz fuzz-smoke run \
  bench deb install-deb clean

setup:
	@bash scripts/setup.sh

# Each build folder is configured from its preset in CMakePresets.json (warnings are errors).
configure: setup
	cmake --preset release -B $(BUILD) $(CMAKE_FLAGS)

# A folder configured once is configured again only when its presets change or CMAKE_FLAGS
# are given; cmake --build itself runs CMake again when a CMakeLists.txt has changed.
$(BUILD)/CMakeCache.txt: CMakePresets.json
	cmake --preset release -B $(BUILD) $(CMAKE_FLAGS)
	@touch $@

ifeq ($(strip $(CMAKE_FLAGS)),)
build: setup $(BUILD)/CMakeCache.txt
else
build: configure
endif
	cmake --build $(BUILD) -j $(JOBS)

# Every test and the Debian package through lintian, then every test again under
# AddressSanitizer and UBSan, then those without a dialog under ThreadSanitizer, then each
# fuzzer briefly.
test: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)
	$(MAKE) --no-print-directory deb
	$(MAKE) --no-print-directory sanitize
	$(MAKE) --no-print-directory sanitize-threads
	$(MAKE) --no-print-directory fuzz-smoke

# The whole test suite built with -fsanitize=address,undefined in a folder of its own.
sanitize: setup
	cmake --preset asan -B $(ASAN_BUILD) $(CMAKE_FLAGS)
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	ctest --test-dir $(ASAN_BUILD) --output-on-failure -j $(JOBS)
	@echo "Skipped under AddressSanitizer, by design: a test of a memory limit, which it applies" \
	  "to each allocation, and one of std::bad_alloc, which its allocator never throws; any" \
	  "other skip says why on its line above (a mount, ptrace or another user this machine" \
	  "does not give)."

# The core, exporter and their tests built with -fsanitize=thread in a folder of their own:
# the capture and the sheet writer share their work among threads.
sanitize-threads: setup
	cmake --preset tsan -B $(TSAN_BUILD) $(CMAKE_FLAGS)
	cmake --build $(TSAN_BUILD) -j $(JOBS)
	ctest --test-dir $(TSAN_BUILD) --output-on-failure -j $(JOBS)
	@echo "Skipped under ThreadSanitizer, by design: the tests of std::bad_alloc, which" \
	  "the sanitizers' allocator never throws; any other skip says why on its line above."

# The libFuzzer targets (fuzz/README.md), built by clang in a folder of their own.
fuzz-build: setup
	cmake --preset fuzz -B $(FUZZ_BUILD)
	cmake --build $(FUZZ_BUILD) -j $(JOBS)

# Every fuzzer at once for FUZZ_TIME seconds each: make fuzz FUZZ_TIME=600
fuzz: fuzz-build
	bash scripts/fuzz.sh $(FUZZ_BUILD) $(FUZZ_TIME)

fuzz-smoke: fuzz-build
	bash scripts/fuzz.sh $(FUZZ_BUILD) $(FUZZ_SMOKE_TIME) smoke

run: build
	@if [ -x $(BUILD)/src/app/glyphgrid ]; then \
	  $(BUILD)/src/app/glyphgrid; \
	else \
	  $(BUILD)/src/cli/glyphgrid-export glyphgrid.pcx && echo "Wrote $(CURDIR)/glyphgrid.pcx"; \
	fi

# Benchmarks beside FreeType's floor, then the table of ratios and peak memory.
bench: build
	bash bench/run.sh $(BUILD)

# The Debian package $(BUILD)/glyphgrid_VERSION_ARCH.deb, its dependencies from dpkg-shlibdeps.
deb: build
	rm -f $(BUILD)/glyphgrid_*.deb
	cd $(BUILD) && cpack --config CPackConfig.cmake
	@if [ "$$(id -u)" -eq 0 ]; then echo "lintian as root: its \"running with root privileges is not" \
	  "recommended!\" is about lintian itself, not the package, and the check is the same."; fi
	lintian --fail-on error $(BUILD)/glyphgrid_*.deb

# Installs that package with apt-get: as root directly, else through sudo.
install-deb: deb
	$(if $(filter 0,$(shell id -u)),,sudo )apt-get install $(abspath $(BUILD))/glyphgrid_*.deb

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(TSAN_BUILD) $(FUZZ_BUILD)
