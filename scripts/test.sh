#!/usr/bin/env bash
# Builds and runs every test: the debug build and the address/undefined-behaviour sanitizer build,
# then each fuzz target for a bounded time (LANERUSH_FUZZ_SECONDS each, 15 by default).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
export SDL_AUDIODRIVER="${SDL_AUDIODRIVER:-dummy}"
JOBS="$(nproc)"
WERROR=OFF
if [ "${CI:-}" = "true" ]; then WERROR=ON; fi
for preset in debug asan; do
  echo "=== $preset ==="
  cmake --preset "$preset" -DLANERUSH_WERROR="$WERROR" >/dev/null
  cmake --build --preset "$preset" -j "$JOBS"
  ctest --preset "$preset" -j "$JOBS"
done
echo "=== fuzz ==="
mkdir -p build/fuzz
for target in asset_document ui_document store_open command_line; do
  log="build/fuzz/$target.log"
  if ! FUZZ_JOBS="$JOBS" scripts/fuzz.sh "$target" "${LANERUSH_FUZZ_SECONDS:-15}" >"$log" 2>&1; then
    tail -n 80 "$log"
    echo "fuzz target $target failed (log: $log)"
    exit 1
  fi
  grep -E "^(Done [0-9]+ runs|stat::number_of_executed_units)" "$log" | sed "s/^/$target: /"
done
