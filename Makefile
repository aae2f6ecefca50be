# The two commands of the README: `make run [APP=browser] [LIB=library.mdb]` and `make test`.
RELEASE := build/release
TESTBUILD := build/test
JOBS ?= $(shell nproc)
LIB ?=
APP ?= manager

.PHONY: setup run test build build-test format bench clean

setup:
	@bash scripts/setup.sh
	@mkdir -p build

build: setup
	@bash scripts/configure.sh $(RELEASE) release
	cmake --build $(RELEASE) -j $(JOBS)

build-test: setup
	@bash scripts/configure.sh $(TESTBUILD) test
	cmake --build $(TESTBUILD) -j $(JOBS)

run: build
	@bash scripts/run.sh $(RELEASE) "$(LIB)" "$(APP)"

test: build-test
	cd $(TESTBUILD) && ctest --output-on-failure -j $(JOBS)

bench: build
	@for b in $(RELEASE)/bench/*_bench; do [ -x "$$b" ] && "$$b"; done

format:
	@find platform common store ui display manager browser tests bench resources -name '*.cpp' -o -name '*.h' \
		| xargs -r clang-format -i

clean:
	rm -rf build
