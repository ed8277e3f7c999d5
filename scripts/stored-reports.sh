#!/usr/bin/env bash
# Rewrites the stored headless reports under tests/app/reports/ from a built lanerush.
# Run it only in the commit that deliberately changes a race rule, and name the rule there.
#   scripts/stored-reports.sh [LANERUSH_BINARY]   (default build/debug/app/lanerush)
set -euo pipefail
cd "$(dirname "$0")/.."
BIN="${1:-build/debug/app/lanerush}"
OUT=tests/app/reports
# Each line: report file, seed, levels, stored level to start from. Keep in step with
# tests/app/stored_report_test.cpp.
# The first run stores the language the system asks for: the stored runs use the neutral locale.
export LC_ALL=C.UTF-8 LANG=C.UTF-8
unset LC_MESSAGES
CASES="seed1_levels2.json 1 2 0
seed4_levels2.json 4 2 0"
while read -r file seed levels start; do
  data="$(mktemp -d)"
  "$BIN" --headless --quiet --autoplay "$levels" --seed "$seed" --pref "CMissionId=$start" \
    --data-dir "$data" --report "$OUT/$file" >/dev/null 2>&1
  rm -rf "$data"
  echo "wrote $OUT/$file"
done <<<"$CASES"
