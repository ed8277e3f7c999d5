#!/usr/bin/env bash
# Builds the fuzz targets (CMake preset "fuzz": clang, libFuzzer, ASan, UBSan) and runs one of
# them for as long as asked:  scripts/fuzz.sh TARGET SECONDS
# Targets: asset_document, ui_document, store_open, command_line. The corpus grows under
# build/fuzz/corpus/TARGET; a crashing input is written to build/fuzz/artifacts/ (once fixed, keep it
# under fuzz/regressions/TARGET so every run replays it).
set -euo pipefail
cd "$(dirname "$0")/.."
if [ $# -ne 2 ]; then
  echo "usage: scripts/fuzz.sh TARGET SECONDS" >&2
  exit 2
fi
TARGET="${1#fuzz_}"
SECONDS_TO_RUN="$2"
case "$TARGET" in
  asset_document | ui_document | store_open | command_line) ;;
  *) echo "fuzz.sh: unknown target '$1'" >&2; exit 2 ;;
esac
case "$SECONDS_TO_RUN" in
  '' | *[!0-9]*) echo "fuzz.sh: SECONDS must be a whole number, got '$SECONDS_TO_RUN'" >&2; exit 2 ;;
esac

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz --target "fuzz_$TARGET" -j "${FUZZ_JOBS:-$(nproc)}" >/dev/null

CORPUS="build/fuzz/corpus/$TARGET"
SEEDS="build/fuzz/seeds/$TARGET"
ARTIFACTS="build/fuzz/artifacts"
mkdir -p "$CORPUS" "$ARTIFACTS"
rm -rf "$SEEDS"
mkdir -p "$SEEDS"
case "$TARGET" in
  asset_document)
    # The first byte picks the document (in the fuzz target's order).
    i=0
    for doc in vehicles.json levels.json scene.json road/track.json garage.json ranks.json \
      rewards.json ui/links.json ui/tutorial.json ui/animators.json sounds/mix.json \
      ads/house_ads.json; do
      if [ -f "assets/$doc" ]; then
        { printf "\\$(printf '%03o' "$i")"; cat "assets/$doc"; } > "$SEEDS/$i"
      fi
      i=$((i + 1))
    done
    ;;
  ui_document)
    n=0
    for f in assets/ui/pages/*.json assets/ui/*.json; do
      [ -f "$f" ] && cp "$f" "$SEEDS/$n.json" && n=$((n + 1))
    done
    ;;
  command_line)
    n=0
    while IFS= read -r line; do
      printf '%s' "$line" | tr ' ' '\0' > "$SEEDS/$n"
      n=$((n + 1))
    done <<'LINES'
--headless --autoplay 3 --seed 7 --quiet
--screenshot shot.png --frames 30 --size 1280x720
prefs --data-dir /tmp/x
--pref GCOins=5 --pref-str Name=abc --data-dir=d
--no-vsync --inspector --size=640x360
LINES
    ;;
  store_open)
    export LANERUSH_FUZZ_SEEDS="$SEEDS"
    ;;
esac

# The targets write their files for every input; on a memory file system that costs little.
if [ -z "${TMPDIR:-}" ] && [ -d /dev/shm ] && [ -w /dev/shm ]; then export TMPDIR=/dev/shm; fi
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
# Inputs that once crashed a target are kept under fuzz/regressions/TARGET and replayed first.
REGRESSIONS=()
[ -d "fuzz/regressions/$TARGET" ] && REGRESSIONS=("fuzz/regressions/$TARGET")
exec "build/fuzz/fuzz/fuzz_$TARGET" -max_total_time="$SECONDS_TO_RUN" -timeout=10 \
  -print_final_stats=1 -artifact_prefix="$ARTIFACTS/$TARGET-" "$CORPUS" "$SEEDS" "${REGRESSIONS[@]}"
