#!/usr/bin/env bash
# Rewrites the stored headless reports under tests/app/reports/ from a built lanerush.
# Run it only in the commit that deliberately changes a race rule, and name the rule there.
#   scripts/stored-reports.sh [LANERUSH_BINARY]   (default build/debug/app/lanerush)
set -euo pipefail
cd "$(dirname "$0")/.."
BIN="${1:-build/debug/app/lanerush}"
OUT=tests/app/reports
# Each line: report file, seed, levels (0: the script alone plays), stored level to start from
# ("-": none) and script ("-": none). A run with a script also keeps its recording (every
# frame's state hash) as <report>.replay.json.
# Keep in step with tests/app/stored_report_test.cpp.
# The first run stores the language the system asks for: the stored runs use the neutral locale.
export LC_ALL=C.UTF-8 LANG=C.UTF-8
unset LC_MESSAGES
CASES="seed1_levels2.json 1 2 0 -
seed4_levels2.json 4 2 0 -
crash_seed70_level11.json 70 0 - crash_seed70_level11.script.json"
while read -r file seed levels start script; do
  data="$(mktemp -d)"
  args=(--headless --quiet --seed "$seed" --data-dir "$data" --report "$OUT/$file")
  if [ "$start" != - ]; then args+=(--pref "CMissionId=$start"); fi
  if [ "$levels" != 0 ]; then args+=(--autoplay "$levels"); fi
  if [ "$script" != - ]; then
    args+=(--script "$OUT/$script" --record "$OUT/${file%.json}.replay.json")
  fi
  "$BIN" "${args[@]}" >/dev/null 2>&1
  rm -rf "$data"
  echo "wrote $OUT/$file"
done <<<"$CASES"
