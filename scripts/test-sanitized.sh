#!/usr/bin/env bash
# Builds everything with AddressSanitizer and UndefinedBehaviorSanitizer into build-asan/ and runs every
# test there: a bad access, a leak or undefined behaviour fails the test that caused it. Warnings are
# errors when CI is set, as in the normal build.
set -euo pipefail
cd "$(dirname "$0")/.."

werror=OFF
if [ -n "${CI:-}" ]; then
    werror=ON
fi
# A Debug build: it compiles faster than an optimised one, and Qt's and our assertions check too.
# The benchmarks measure the normal build; their small load test runs there.
if [ ! -f build-asan/CMakeCache.txt ]; then
    cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DMARLIX_SANITIZE=ON \
        -DMARLIX_BUILD_BENCH=OFF -DMARLIX_WERROR="$werror"
else
    cmake -S . -B build-asan -DMARLIX_WERROR="$werror" > /dev/null
fi
cmake --build build-asan --parallel "$(nproc)"

export ASAN_OPTIONS="detect_leaks=1:strict_string_checks=1:check_initialization_order=1"
export LSAN_OPTIONS="suppressions=$PWD/.ci/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
ctest --test-dir build-asan --output-on-failure --parallel "$(nproc)"
