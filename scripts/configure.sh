#!/usr/bin/env bash
# configure.sh <build folder> <release|test>: configures the CMake tree once (again when CI changes).
#   release: optimised programs for `make run` and benchmarks.
#   test:    AddressSanitizer + UndefinedBehaviorSanitizer, so memory faults fail the tests; of the benchmarks
#            only the store's driver, which tests run. Built as a unity build (sixteen sources per compilation,
#            which parse the Qt and test headers once) with line tables only for the sanitizers' reports: this
#            halves the build on a small machine. So a file-level name must be unique among the sources of its target,
#            which scripts/unity-names.py checks before the build compiles anything.
#   tsan:    ThreadSanitizer instead of the other two, so a datum the window and a worker both touch without a
#            lock fails the tests; window tests need TSAN_OPTIONS=suppressions=tests/tsan.supp (Qt is not
#            instrumented). Unity like `test`.
#   fuzz:    clang with libFuzzer and both sanitizers, the fuzz targets of tests/fuzz only.
# Warnings are errors when CI is set.
set -euo pipefail
build="$1"; kind="$2"
root="$(cd "$(dirname "$0")/.." && pwd)"
werror=OFF; [[ -n "${CI:-}" ]] && werror=ON
case "$kind" in
    release) flags=(-DCMAKE_BUILD_TYPE=Release -DZELVANE_SANITIZE=OFF) ;;
    test)    flags=(-DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-g1 -O1" -DZELVANE_SANITIZE=ON -DZELVANE_BENCH_PROGRAMS=OFF
                   -DCMAKE_UNITY_BUILD=ON -DCMAKE_UNITY_BUILD_BATCH_SIZE=16) ;;
    tsan)    flags=(-DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS="-fsanitize=thread -g -O1" -DCMAKE_EXE_LINKER_FLAGS=-fsanitize=thread
                   -DZELVANE_SANITIZE=OFF -DZELVANE_BENCH=OFF -DCMAKE_UNITY_BUILD=ON -DCMAKE_UNITY_BUILD_BATCH_SIZE=16) ;;
    fuzz)    command -v clang++ >/dev/null || { echo "configure.sh: fuzzing needs clang (apt install clang)" >&2; exit 1; }
             flags=(-DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-g -O1" -DCMAKE_C_COMPILER=clang
                    -DCMAKE_CXX_COMPILER=clang++ -DZELVANE_SANITIZE=ON -DZELVANE_FUZZ=ON -DZELVANE_TESTS=OFF
                    -DZELVANE_BENCH=OFF) ;;
    *) echo "configure.sh: unknown kind $kind" >&2; exit 2 ;;
esac
# A compiler cache, when installed, keyed on paths relative to the tree, so that another clone or a worktree of the
# same sources reuses what one has compiled. The precompiled headers are part of the key (sloppiness below lets
# ccache take them).
launcher=()
if command -v ccache >/dev/null; then
    launcher=("-DCMAKE_CXX_COMPILER_LAUNCHER=/usr/bin/env;CCACHE_BASEDIR=$root;CCACHE_NOHASHDIR=1;CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime;CCACHE_MAXSIZE=20G;ccache"
              "-DCMAKE_C_COMPILER_LAUNCHER=/usr/bin/env;CCACHE_BASEDIR=$root;CCACHE_NOHASHDIR=1;ccache")
fi
cmake -S "$root" -B "$build" -G Ninja "${flags[@]}" "${launcher[@]}" -DZELVANE_WERROR="$werror" > "$build.configure.log" 2>&1 \
    || { cat "$build.configure.log"; exit 1; }
