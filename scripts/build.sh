#!/usr/bin/env bash
# Configures and builds into build/: everything, or the targets given. Warnings are errors when CI is set.
set -euo pipefail
cd "$(dirname "$0")/.."

werror=OFF
if [ -n "${CI:-}" ]; then
    werror=ON
fi
if [ ! -f build/CMakeCache.txt ]; then
    cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMARLIX_WERROR="$werror"
else
    cmake -S . -B build -DMARLIX_WERROR="$werror" > /dev/null
fi
cmake --build build --parallel "$(nproc)" ${1:+--target "$@"}
