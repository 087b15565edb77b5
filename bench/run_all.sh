#!/usr/bin/env bash
# Builds the release preset into build/release and prints every benchmark figure beside its floor.
# Usage: bench/run_all.sh [--quick] [--only runner,main,capture,idle,startup]
# BUILD_DIR overrides the build directory (it must be a Release build).
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${BUILD_DIR:-$root/build/release}"

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --target golden_live quorl quorl_dynamic runner_cost_bench idle_bench \
    bare_spawner capture_bench empty_program

exec python3 "$root/bench/measure.py" --build "$build" "$@"
