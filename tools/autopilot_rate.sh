#!/usr/bin/env bash
# Completion rate of the autopilot: levels 1..LEVELS, SEEDS seeds each, one level per run on a
# fresh store. Usage: tools/autopilot_rate.sh [BINARY] [LEVELS] [SEEDS]
set -euo pipefail
BIN="${1:-build/release/app/lanerush}"
LEVELS="${2:-10}"
SEEDS="${3:-10}"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
done=0 total=0
for ((l = 0; l < LEVELS; l++)); do
  lvl=0
  for ((s = 1; s <= SEEDS; s++)); do
    rm -rf "$tmp/d"
    line="$("$BIN" --headless --autoplay 1 --seed "$s" --pref CMissionId="$l" --data-dir "$tmp/d" 2>/dev/null | grep '^level' || true)"
    total=$((total + 1))
    if [[ "$line" == *complete* ]]; then done=$((done + 1)); lvl=$((lvl + 1)); fi
  done
  echo "level $((l + 1)): $lvl/$SEEDS complete"
done
echo "completed $done of $total"
