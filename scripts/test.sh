#!/usr/bin/env bash
# Builds and runs every test: the debug build and the address/undefined-behaviour sanitizer build.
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
