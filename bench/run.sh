#!/usr/bin/env bash
# Times tolvo_env_copy against the kernel's floor and the tools people would
# otherwise use, on one synthetic monorepo, and measures its peak memory.
#
#   bash bench/run.sh [--scale N] [--runs N] [--tool PATH]
#
# --scale  size of the timed tree; 1 is about 200,000 entries (default 1)
# --runs   timed runs per command after 3 warm-up runs (default 10, at least 10)
# --tool   time this binary instead of building build/release/tolvo_env_copy
#
# Trees are generated once per scale under bench/out/ and reused until the
# generator's source changes. Results go to bench/out/results-s<N>.md and the
# raw hyperfine export to bench/out/hyperfine-s<N>.json. Exits 1 when the
# tools disagree on the number of environment files; missed performance
# targets are reported, not failed, since they depend on the machine.
set -euo pipefail

scale=1
runs=10
tool=""
usage() {
  echo "usage: bash bench/run.sh [--scale N] [--runs N] [--tool PATH]" >&2
  exit 2
}
while [ $# -gt 0 ]; do
  case "$1" in
    --scale) [ $# -ge 2 ] || usage; scale=$2; shift 2 ;;
    --runs) [ $# -ge 2 ] || usage; runs=$2; shift 2 ;;
    --tool) [ $# -ge 2 ] || usage; tool=$2; shift 2 ;;
    -h | --help) usage ;;
    *) usage ;;
  esac
done
if ! [[ $scale =~ ^[0-9]*\.?[0-9]+$ ]] || ! awk -v s="$scale" 'BEGIN { exit !(s > 0) }'; then
  echo "--scale must be a positive number" >&2
  exit 2
fi
if ! [[ $runs =~ ^[0-9]+$ ]] || [ "$runs" -lt 10 ]; then
  echo "--runs must be 10 or more" >&2
  exit 2
fi

cd "$(dirname "$0")/.."
source bench/common.sh

bench_need hyperfine:hyperfine fdfind:fd-find rsync:rsync jq:jq /usr/bin/time:time \
  find:findutils cmake:cmake ninja:ninja-build g++:g++
bench_build "$tool"

# --- trees ------------------------------------------------------------------
tree_at() { tree_for "tree-s$1" --scale "$1"; }
tree=$(tree_at "$scale")
entries=$(manifest_value "tree-s$scale" entries)
expected=$(manifest_value "tree-s$scale" env_files)

tool_target=$out/target-tool
rsync_target=$out/target-rsync

# One command line per contender, as hyperfine runs them (no shell): the
# same root, the same pruning of the root's .git and worktrees, the same
# name test (.env or .env.*, regular files, case-sensitive).
names=(floor tolvo_env_copy find "fd -j1" fd rsync)
commands=(
  "$(q "$floor") $(q "$tree")"
  "$(q "$tool") --source $(q "$tree") --target $(q "$tool_target") --format json --quiet"
  "find $(q "$tree") ( -path $(q "$tree/.git") -o -path $(q "$tree/worktrees") ) -prune -o -type f ( -name .env -o -name '.env.*' ) -print"
  "fdfind -j1 -H -I -s -t f -E /.git -E /worktrees '^\\.env(\\..*)?\$' $(q "$tree")"
  "fdfind -H -I -s -t f -E /.git -E /worktrees '^\\.env(\\..*)?\$' $(q "$tree")"
  "rsync -a -m --exclude=/.git/ --exclude=/worktrees/ --include=*/ --include=.env --include=.env.* --exclude=* $(q "$tree/") $(q "$rsync_target/")"
)
prepares=(true "rm -rf $(q "$tool_target")" true true true "rm -rf $(q "$rsync_target")")

# --- the machine --------------------------------------------------------------
machine=$(machine_line "$tree")
echo "Machine: $machine"
load_before=$(cut -d' ' -f1-3 /proc/loadavg)
echo "Load average before the run: $load_before"
echo "Tree: $tree ($entries entries, $expected environment files)"

# --- timing ---------------------------------------------------------------------
json=$out/hyperfine-s$scale.json
args=(-N --warmup 3 --runs "$runs" --output=pipe --export-json "$json")
for i in "${!names[@]}"; do args+=(-n "${names[$i]}" --prepare "${prepares[$i]}"); done
hyperfine "${args[@]}" "${commands[@]}"

# --- every contender must find the same files -------------------------------------
count_of() {
  case "$1" in
    floor) "$floor" "$tree" ;;
    tolvo_env_copy)
      rm -rf "$tool_target"
      "$tool" --source "$tree" --target "$tool_target" --format json --quiet |
        jq -r 'if .failed == 0 then .copied else "\(.copied) copied, \(.failed) failed" end'
      ;;
    find) find "$tree" \( -path "$tree/.git" -o -path "$tree/worktrees" \) -prune -o \
      -type f \( -name .env -o -name '.env.*' \) -print | wc -l ;;
    "fd -j1") fdfind -j1 -H -I -s -t f -E /.git -E /worktrees '^\.env(\..*)?$' "$tree" | wc -l ;;
    fd) fdfind -H -I -s -t f -E /.git -E /worktrees '^\.env(\..*)?$' "$tree" | wc -l ;;
    rsync)
      rm -rf "$rsync_target"
      rsync -a -m --exclude=/.git/ --exclude=/worktrees/ --include='*/' --include=.env \
        --include='.env.*' --exclude='*' "$tree/" "$rsync_target/"
      find "$rsync_target" -type f | wc -l
      ;;
  esac
}
declare -A found
mismatch=0
for name in "${names[@]}"; do
  found[$name]=$(count_of "$name" | tr -d ' ')
  [ "${found[$name]}" = "$expected" ] || mismatch=1
done

# --- peak memory of the tool at two scales ------------------------------------
# The most of three runs, each into a fresh target.
peak_rss_kib() {
  local t=$1 max=0 kib
  for _ in 1 2 3; do
    rm -rf "$tool_target"
    kib=$(/usr/bin/time -v "$tool" --source "$t" --target "$tool_target" --format json --quiet \
      2>&1 >/dev/null | awk -F': ' '/Maximum resident set size/ { print $2 }')
    if [ "$kib" -gt "$max" ]; then max=$kib; fi
  done
  echo "$max"
}
rss1=$(peak_rss_kib "$(tree_at 1)")
rss5=$(peak_rss_kib "$(tree_at 5)")
entries5=$(manifest_value tree-s5 entries)
rm -rf "$tool_target" "$rsync_target"

# --- report -----------------------------------------------------------------------
floor_median=$(jq -r '.results[] | select(.command == "floor") | .median' "$json")
results=$out/results-s$scale.md
{
  echo "Machine: $machine"
  echo "Tree: scale $scale, $entries entries, $expected environment files; $runs runs after 3 warm-up runs"
  echo "Load average (1, 5, 15 min) before the run: $load_before"
  echo
  echo "| Command | Median | Mean ± σ | × floor | CPU (user + sys) | .env files found |"
  echo "|---|---:|---:|---:|---:|---:|"
  jq -r '.results[] | [.command, .median, .mean, .stddev, .user + .system] | @tsv' "$json" |
    while IFS=$'\t' read -r name median mean stddev cpu; do
      awk -v n="$name" -v m="$median" -v a="$mean" -v s="$stddev" -v u="$cpu" \
        -v f="$floor_median" -v c="${found[$name]}" 'BEGIN {
          printf "| %s | %.1f ms | %.1f ± %.1f ms | %.2f | %.1f ms | %s |\n",
                 n, m * 1000, a * 1000, s * 1000, m / f, u * 1000, c }'
    done
  echo
  echo "Peak RSS of tolvo_env_copy: $rss1 KiB at scale 1 ($(manifest_value tree-s1 entries) entries)," \
    "$rss5 KiB at scale 5 ($entries5 entries)"
} >"$results"
echo
cat "$results"
echo

# --- targets ------------------------------------------------------------------------
median_of() { jq -r --arg n "$1" '.results[] | select(.command == $n) | .median' "$json"; }
tool_median=$(median_of tolvo_env_copy)
echo "Targets:"
check "tolvo_env_copy median at most 1.15 x floor ($(awk -v t="$tool_median" -v f="$floor_median" \
  'BEGIN { printf "%.2f", t / f }') x)" "$tool_median <= 1.15 * $floor_median"
for other in find "fd -j1" fd rsync; do
  check "faster than $other" "$tool_median < $(median_of "$other")"
done
check "peak RSS below 4 MiB at scale 1 ($rss1 KiB) and scale 5 ($rss5 KiB)" \
  "$rss1 < 4096 && $rss5 < 4096"
check "peak RSS not growing with the tree (scale 5 - scale 1 = $((rss5 - rss1)) KiB, limit 1024)" \
  "$rss5 - $rss1 < 1024 && $rss1 - $rss5 < 1024"

if [ "$mismatch" != 0 ]; then
  echo "ERROR: the contenders disagree on the number of environment files (expected $expected)" >&2
  exit 1
fi
