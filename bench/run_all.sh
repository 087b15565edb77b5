#!/usr/bin/env bash
# Builds the release preset into build/release (and golden_live of the debug preset, for the
# debug figure), measures every benchmark figure beside its floor and prints the performance
# table. A full run writes that table into bench/README.md (its "Performance" section) and adds a
# line to the history there; --quick, --only and --no-write runs only print.
# Usage: bench/run_all.sh [--quick]
#        [--only runner,width,main,capture,idle,startup,scenarios,render,mismatch]
#        [--no-write]
# BUILD_DIR overrides the release build directory (it must be a Release build), DEBUG_BUILD_DIR
# the debug one.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${BUILD_DIR:-$root/build/release}"
debug_build="${DEBUG_BUILD_DIR:-$root/build/debug}"

write=(--readme "$root/bench/README.md" --history "$root/bench/README.md")
args=()
for arg in "$@"; do
    case "$arg" in
        --no-write) write=() ;;
        --quick | --only | --only=*) write=(); args+=("$arg") ;;
        *) args+=("$arg") ;;
    esac
done

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j2 --target golden_live quorl quorl_dynamic runner_cost_bench idle_bench \
    bare_spawner capture_bench empty_program empty_static byte_list_bench
cmake -S "$root" -B "$debug_build" -G Ninja -DCMAKE_BUILD_TYPE=Debug >/dev/null
cmake --build "$debug_build" -j2 --target golden_live quorl

exec python3 "$root/bench/measure.py" --build "$build" --debug-build "$debug_build" \
    "${write[@]}" "${args[@]}"
