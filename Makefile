# The two commands of the README: `make run [APP=browser] [LIB=library.mdb]` and `make test`.
RELEASE := build/release
TESTBUILD := build/test
JOBS ?= $(shell nproc)
LIB ?=
APP ?= manager

.PHONY: setup run test programs check-sources build build-test format format-check bench fuzz clean

setup:
	@bash scripts/setup.sh
	@mkdir -p build

build: setup
	@bash scripts/configure.sh $(RELEASE) release
	cmake --build $(RELEASE) -j $(JOBS)

# Only what `make run` starts: both programs and their helper programs (no tests, no benchmarks).
programs: setup
	@bash scripts/configure.sh $(RELEASE) release
	cmake --build $(RELEASE) -j $(JOBS) --target programs

# Every source of the programs, benchmarks, test support and fuzz targets compiled on its own, syntax only, with the
# release flags: a source that misses an include fails here (the test build compiles them in unity batches, which
# hide it; the test files are compiled in the same batches by every build).
check-sources: setup
	@bash scripts/configure.sh $(RELEASE) release
	python3 scripts/check-sources.py $(RELEASE) $(JOBS)

build-test: setup
	@bash scripts/configure.sh $(TESTBUILD) test
	cmake --build $(TESTBUILD) -j $(JOBS)

run: programs
	@bash scripts/run.sh $(RELEASE) "$(LIB)" "$(APP)"

test: build-test
	cd $(TESTBUILD) && ctest --output-on-failure -j $(JOBS)

# The fuzzers (needs clang): build/fuzz/tests/fuzz/<target>_fuzz, see tests/fuzz/CMakeLists.txt.
fuzz: setup
	@bash scripts/configure.sh build/fuzz fuzz
	cmake --build build/fuzz -j $(JOBS)

bench: build
	@for b in $(RELEASE)/bench/*_bench; do [ -x "$$b" ] && "$$b"; done

SOURCES = find platform common store ui display manager browser tests bench resources -name '*.cpp' -o -name '*.h'

format:
	@$(SOURCES) | xargs -r clang-format -i

# Fails when a source is not formatted as `make format` leaves it (CI runs it).
format-check: setup
	@bash scripts/format-check.sh

clean:
	rm -rf build
