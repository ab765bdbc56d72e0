# Set-up and everyday commands; see README.md.
BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=

.PHONY: setup configure build test run bench clean

setup:
	@bash scripts/setup.sh

configure: setup
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_FLAGS)

build: configure
	cmake --build $(BUILD) -j $(JOBS)

test: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

run: build
	@if [ -x $(BUILD)/src/app/glyphgrid ]; then \
	  $(BUILD)/src/app/glyphgrid; \
	else \
	  $(BUILD)/src/cli/glyphgrid-export glyphgrid.pcx && echo "Wrote $(CURDIR)/glyphgrid.pcx"; \
	fi

# Benchmarks beside FreeType's floor, then the table of ratios and peak memory.
bench: build
	bash bench/run.sh $(BUILD)

clean:
	rm -rf $(BUILD)
