#!/usr/bin/env bash
# Builds the fuzz targets with clang and libFuzzer into build-fuzz/ and runs every target (or the ones
# named) for SECONDS each (default 60) from its corpus in fuzz/corpus/.
#   bash scripts/fuzz.sh [SECONDS] [TARGET...]
# With FUZZ_RUNS=N in the environment a target also ends after N executions, whichever comes first:
#   FUZZ_RUNS=10000000 bash scripts/fuzz.sh 3600 TARGET      (a long run)
# What a run finds new stays in build-fuzz/corpus/; an input that breaks a property or crashes is
# written to fuzz/crashes/<target>/, where CTest replays it in the normal build from then on. To take
# a run's finds into the repository's corpus:
#   build-fuzz/fuzz/fuzz_<target> -merge=1 fuzz/corpus/<target> build-fuzz/corpus/<target>
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-60}"
shift || true
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
    for corpus in fuzz/corpus/*/; do
        targets+=("$(basename "$corpus")")
    done
fi

if [ ! -f build-fuzz/CMakeCache.txt ]; then
    CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMARLIX_FUZZ=ON \
        -DMARLIX_BUILD_TESTS=OFF -DMARLIX_BUILD_BENCH=OFF
fi
cmake --build build-fuzz --target marlix_fuzzers --parallel "$(nproc)"

# The INI target writes a file per input: a memory file system keeps that from waiting on a disk.
for memory in "${XDG_RUNTIME_DIR:-}" /dev/shm; do
    if [ -n "$memory" ] && [ -d "$memory" ] && [ -w "$memory" ]; then
        export TMPDIR="$memory"
        break
    fi
done

failed=()
summary="$(printf '%-14s %14s %10s' target executions seconds)"
for target in "${targets[@]}"; do
    work="build-fuzz/corpus/$target"
    mkdir -p "$work" "fuzz/crashes/$target"
    options=(-max_total_time="$seconds" -print_final_stats=1 -artifact_prefix="fuzz/crashes/$target/")
    if [ -n "${FUZZ_RUNS:-}" ]; then
        options+=(-runs="$FUZZ_RUNS")
    fi
    case "$target" in
        receive_path | server_lines | user_record) options+=(-dict=fuzz/protocol.dict) ;;
        chat_filter | catalogue_lines | bus_messages) options+=(-dict="fuzz/$target.dict") ;;
    esac
    log="build-fuzz/fuzz-$target.log"
    start=$(date +%s)
    if ! "build-fuzz/fuzz/fuzz_$target" "${options[@]}" "$work" "fuzz/corpus/$target" > "$log" 2>&1; then
        failed+=("$target")
        tail -n 30 "$log"
    fi
    executions=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' || echo "?")
    summary+="$(printf '\n%-14s %14s %10s' "$target" "$executions" "$(($(date +%s) - start))")"
done
echo "$summary"
if [ ${#failed[@]} -gt 0 ]; then
    echo "Fuzzing found inputs that fail in: ${failed[*]} (see fuzz/crashes/)" >&2
    exit 1
fi
