#!/usr/bin/env bash
# Times the file copy of tolvo_env_copy, where bench/run.sh times the walk:
#
#   bash bench/copy.sh [--runs N] [--tool PATH] [--only CASE[,CASE...]]
#
# --runs  timed runs per command (default 10, at least 3), after 3 warm-up
#         runs, or 1 for the 100,000 files and the large files
# --tool  time this binary instead of building build/release/tolvo_env_copy
# --only  run only these cases (default: all of them, in this order)
#   tree      10,000 environment files spread over the 200,000-entry tree:
#             into a fresh target, and into one that already holds an
#             identical copy
#   flat      100,000 environment files in one directory: the same two, and
#             cp -r into a fresh target
#   sparse    a 4 GiB sparse .env holding 8 MiB of data, against
#             cp --sparse=auto on the same file system
#   tmpfs     a 1 GiB .env copied from the disk into a tmpfs, against cp
#             (mounting needs root; skipped otherwise)
#   syscalls  system calls per copied file (strace -f -c), 1,000 files in one
#             directory, less the same directory with names that do not match
#
# Trees are generated once under bench/out/ and reused; the large files are
# made once per run and deleted at the end, since they would fill a shared
# disk. Results go to bench/out/copy-results.md, hyperfine's exports to
# bench/out/copy-<case>.json. Exits 1 when a run copies the wrong number of
# files or a copy differs from its source; missed performance targets are
# reported, not failed, since they depend on the machine.
set -euo pipefail

runs=10
tool=""
all=tree,flat,sparse,tmpfs,syscalls
only=$all
usage() {
  echo "usage: bash bench/copy.sh [--runs N] [--tool PATH] [--only CASE[,CASE...]]" >&2
  echo "cases: $all" >&2
  exit 2
}
while [ $# -gt 0 ]; do
  case "$1" in
    --runs | --tool | --only)
      if [ $# -lt 2 ]; then usage; fi
      case "$1" in
        --runs) runs=$2 ;;
        --tool) tool=$2 ;;
        --only) only=$2 ;;
      esac
      shift 2
      ;;
    *) usage ;;
  esac
done
if ! [[ $runs =~ ^[0-9]+$ ]] || [ "$runs" -lt 3 ]; then
  echo "--runs must be 3 or more" >&2
  exit 2
fi
IFS=, read -ra cases <<<"$only"
for c in "${cases[@]}"; do
  if [[ ,$all, != *,$c,* ]]; then usage; fi
done
want() { [[ ,$only, == *,$1,* ]]; }

cd "$(dirname "$0")/.."
source bench/common.sh

bench_need hyperfine:hyperfine jq:jq strace:strace cmp:diffutils mountpoint:util-linux \
  cmake:cmake ninja:ninja-build g++:g++
bench_build "$tool"

# The large files and the tmpfs mount point; removed however the run ends.
big=$out/copy-big
mnt=$big/tmpfs
cleanup() {
  if mountpoint -q "$mnt"; then umount "$mnt"; fi
  rm -rf "$big"
}
trap cleanup EXIT
cleanup

results=$out/copy-results.md
load_before=$(cut -d' ' -f1-3 /proc/loadavg)
{
  echo "Machine: $(machine_line "$out")"
  echo "Load average (1, 5, 15 min) before the run: $load_before"
  echo "Tool: $tool"
} | tee "$results"
report() { tee -a "$results"; }
failures=0
fail() {
  echo "ERROR: $*" >&2
  failures=1
}

# timed JSON WARMUP (NAME PREPARE COMMAND)...: one hyperfine run of all the
# commands, each after its prepare command, run without a shell.
timed() {
  local json=$1 warmup=$2 commands=()
  local args=(-N --warmup "$warmup" --runs "$runs" --output=pipe --export-json "$json")
  shift 2
  while [ $# -gt 0 ]; do
    args+=(-n "$1" --prepare "$2")
    commands+=("$3")
    shift 3
  done
  hyperfine "${args[@]}" "${commands[@]}"
}
median() { jq -r --arg n "$2" '.results[] | select(.command == $n) | .median' "$1"; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

# table JSON REFERENCE: the run's commands as a markdown table, with each
# median as a multiple of the median of command REFERENCE.
table() {
  local ref
  ref=$(median "$1" "$2")
  echo "| Command | Median | Mean ± σ | CPU (user + sys) | × $2 |"
  echo "|---|---:|---:|---:|---:|"
  jq -r '.results[] | [.command, .median, .mean, .stddev, .user + .system] | @tsv' "$1" |
    awk -F'\t' -v r="$ref" '{ printf "| %s | %.1f ms | %.1f ± %.1f ms | %.1f ms | %.2f |\n",
      $1, $2 * 1000, $3 * 1000, $4 * 1000, $5 * 1000, $2 / r }'
}

tool_cmd() { echo "$(q "$tool") --source $(q "$1") --target $(q "$2") --format json --quiet"; }

# expect_copied WHAT N SOURCE TARGET: one run of the tool, which must copy N
# files and fail none.
expect_copied() {
  local got
  got=$("$tool" --source "$3" --target "$4" --format json --quiet | jq -r '"\(.copied) \(.failed)"')
  if [ "$got" != "$2 0" ]; then fail "$1: $got copied and failed, expected $2 0"; fi
}

# overwrite_case NAME SOURCE N WARMUP [cp]: the tool into a fresh target and
# into an existing identical one in one hyperfine run, with cp -r into a
# fresh target when asked; the existing target must cost no more than the
# fresh one.
overwrite_case() {
  local name=$1 src=$2 n=$3 warmup=$4 with_cp=${5:-} json=$out/copy-$1.json
  local fresh=$out/copy-$1-fresh existing=$out/copy-$1-existing cp_target=$out/copy-$1-cp
  local commands=(
    "tool, fresh target" "rm -rf $(q "$fresh")" "$(tool_cmd "$src" "$fresh")"
    "tool, existing target" true "$(tool_cmd "$src" "$existing")"
  )
  if [ -n "$with_cp" ]; then
    commands+=("cp -r, fresh target" "rm -rf $(q "$cp_target")" "cp -r $(q "$src") $(q "$cp_target")")
  fi
  rm -rf "$fresh" "$existing" "$cp_target"
  expect_copied "$name, fresh target" "$n" "$src" "$existing"
  expect_copied "$name, existing target" "$n" "$src" "$existing"
  timed "$json" "$warmup" "${commands[@]}"
  if [ -n "$with_cp" ] && ! diff -rq "$src" "$existing" >/dev/null; then
    fail "$name: the existing target differs from the source"
  fi
  local f e
  f=$(median "$json" "tool, fresh target")
  e=$(median "$json" "tool, existing target")
  {
    echo
    if [ -n "$with_cp" ]; then table "$json" "cp -r, fresh target"; else table "$json" "tool, fresh target"; fi
    echo
    echo "Targets:"
    check "existing target at most as slow as a fresh one ($(ratio "$e" "$f") x)" "$e <= $f"
    if [ -n "$with_cp" ]; then
      echo "  (existing target $(ratio "$e" "$(median "$json" "cp -r, fresh target")") x cp -r into a fresh target)"
    fi
  } | report
  rm -rf "$fresh" "$existing" "$cp_target"
}

if want tree; then
  src=$(tree_for tree-s1-e10000 --scale 1 --env-files 10000)
  n=$(manifest_value tree-s1-e10000 env_files)
  {
    echo
    echo "## 10,000 environment files in the 200,000-entry tree"
    echo
    echo "$(manifest_value tree-s1-e10000 entries) entries, $n environment files (10,000 of" \
      "32 B to 4 KiB spread over its directories, and the tree's own); $runs runs after 3 warm-up runs"
  } | report
  overwrite_case tree "$src" "$n" 3
fi

if want flat; then
  src=$(tree_for flat-100000 --flat 100000)
  {
    echo
    echo "## 100,000 environment files in one directory"
    echo
    echo "32 B to 4 KiB each; $runs runs after 1 warm-up run"
  } | report
  overwrite_case flat "$src" 100000 1 cp
fi

# big_case NAME SOURCE-DIR TOOL-TARGET CP-DESTINATION CP-COMMAND...: the
# tool and cp copying SOURCE-DIR/.env in one hyperfine run, each into a fresh
# destination; both copies must equal the source. The tool must be within
# 1.1 x cp.
big_case() {
  local name=$1 src=$2 tool_target=$3 cp_dest=$4 json=$out/copy-$1.json
  shift 4
  local cp_cmd=""
  for word in "$@"; do cp_cmd+="$(q "$word") "; done
  timed "$json" 1 \
    "tool" "rm -rf $(q "$tool_target")" "$(tool_cmd "$src" "$tool_target")" \
    "$*" "rm -f $(q "$cp_dest")" "$cp_cmd$(q "$src/.env") $(q "$cp_dest")"
  for copy in "$tool_target/.env" "$cp_dest"; do
    if ! cmp -s "$src/.env" "$copy"; then fail "$name: $copy differs from its source"; fi
  done
  local t c
  t=$(median "$json" tool)
  c=$(median "$json" "$*")
  {
    echo
    table "$json" "$*"
    echo
    echo "Targets:"
    check "tool within 1.1 x cp ($(ratio "$t" "$c") x)" "$t <= 1.1 * $c"
  } | report
}

if want sparse; then
  {
    echo
    echo "## A 4 GiB sparse file against cp --sparse=auto"
    echo
    echo "8 MiB of random data in 1 MiB pieces 509 MiB apart, then a hole to the end;" \
      "$runs runs after 1 warm-up run, on the same file system"
  } | report
  mkdir -p "$big/sparse-src"
  truncate -s 4G "$big/sparse-src/.env"
  for k in 0 1 2 3 4 5 6 7; do
    dd if=/dev/urandom of="$big/sparse-src/.env" bs=1M count=1 seek=$((k * 509)) \
      conv=notrunc status=none
  done
  big_case sparse "$big/sparse-src" "$big/sparse-tool" "$big/sparse-cp.env" cp --sparse=auto
  du_src=$(du -k "$big/sparse-src/.env" | cut -f1)
  du_tool=$(du -k "$big/sparse-tool/.env" | cut -f1)
  du_cp=$(du -k "$big/sparse-cp.env" | cut -f1)
  {
    echo "  Disk use (du): source $du_src KiB, the tool's copy $du_tool KiB, cp's copy $du_cp KiB"
    check "the tool's copy stays sparse: at most the source's disk use + 1 MiB" \
      "$du_tool <= $du_src + 1024"
  } | report
  rm -rf "$big"/sparse-*
fi

if want tmpfs; then
  {
    echo
    echo "## A 1 GiB file from the disk into a tmpfs, against cp"
    echo
  } | report
  mkdir -p "$mnt"
  if [ "$(id -u)" != 0 ]; then
    echo "Skipped: mounting a tmpfs needs root" | report
  elif ! mount -t tmpfs -o size=3g tmpfs "$mnt"; then
    echo "Skipped: mount -t tmpfs failed (see above)" | report
  else
    echo "Random data; $runs runs after 1 warm-up run" | report
    mkdir -p "$big/tmpfs-src"
    head -c 1G /dev/urandom >"$big/tmpfs-src/.env"
    big_case tmpfs "$big/tmpfs-src" "$mnt/tool" "$mnt/cp.env" cp
    umount "$mnt"
    rm -rf "$big/tmpfs-src"
  fi
fi

if want syscalls; then
  n=1000
  with=$(tree_for flat-1000 --flat "$n")
  without=$(tree_for flat-1000-decoys --flat "$n" --decoys)
  target=$out/copy-syscalls-target
  # calls SOURCE EXPECTED NAME: one run of the tool under strace into
  # $target, which must copy EXPECTED files; leaves "syscall calls" lines in
  # $out/copy-strace-NAME.txt.
  calls() {
    local raw=$out/copy-strace-$3.raw got
    got=$(strace -f -c -o "$raw" "$tool" --source "$1" --target "$target" --format json --quiet |
      jq -r '"\(.copied) \(.failed)"')
    if [ "$got" != "$2 0" ]; then fail "syscalls, $3: $got copied and failed, expected $2 0"; fi
    awk '/^-/ { rule++; next } rule == 1 { print $NF, $4 }' "$raw" >"$out/copy-strace-$3.txt"
  }
  rm -rf "$target"
  calls "$with" "$n" with-fresh
  calls "$with" "$n" with-existing
  rm -rf "$target"
  calls "$without" 0 without-fresh
  calls "$without" 0 without-existing
  rm -rf "$target"
  per_file=$(awk -v n="$n" '
    FNR == 1 { f++ }
    { c[f, $1] = $2; names[$1] = 1; total[f] += $2 }
    END {
      printf "all\t%.2f\t%.2f\n", (total[1] - total[3]) / n, (total[2] - total[4]) / n
      for (s in names) {
        a = (c[1, s] - c[3, s]) / n; b = (c[2, s] - c[4, s]) / n
        if (a != 0 || b != 0) printf "%s\t%.2f\t%.2f\n", s, a, b
      }
    }' "$out"/copy-strace-{with-fresh,with-existing,without-fresh,without-existing}.txt)
  read -r _ fresh existing <<<"$(head -n1 <<<"$per_file")"
  {
    echo
    echo "## System calls per copied file"
    echo
    echo "strace -f -c; (calls with $n environment files in one directory - calls with" \
      "$n files of the same sizes whose names do not match) / $n"
    echo
    echo "| System call | Fresh target | Existing identical target |"
    echo "|---|---:|---:|"
    echo "| **all** | $fresh | $existing |"
    tail -n +2 <<<"$per_file" | sort -t$'\t' -k2,2nr -k1,1 |
      awk -F'\t' '{ printf "| `%s` | %s | %s |\n", $1, $2, $3 }'
    echo
    echo "Targets:"
    check "at most 10 system calls per file into a fresh target ($fresh)" "$fresh <= 10"
    check "at most 10 system calls per file into an existing target ($existing)" "$existing <= 10"
  } | report
fi

if [ "$failures" != 0 ]; then
  echo "ERROR: some runs copied wrongly; the figures above are not to be trusted" >&2
  exit 1
fi
