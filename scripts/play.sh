#!/usr/bin/env bash
# Builds the game and plays it in a window; with no display it runs the headless autopilot.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc)"
exec build/release/app/lanerush "$@"
