# Shared by the benchmark scripts, sourced with the repository root as the
# current directory: apt packages, the release build, the generated trees
# and the description of the machine. Sets repo and out.

repo=$PWD
out=$repo/bench/out
mkdir -p "$out"

# bench_need WHAT:PACKAGE...: installs from Debian's apt the package of every
# WHAT (a command, or an absolute path) that is missing.
bench_need() {
  local need=() pair what
  for pair in "$@"; do
    what=${pair%%:*}
    if [[ $what == /* ]]; then
      if [ -e "$what" ]; then continue; fi
    elif command -v "$what" >/dev/null; then
      continue
    fi
    need+=("${pair##*:}")
  done
  if [ ${#need[@]} -eq 0 ]; then return; fi
  if [ "$(id -u)" != 0 ]; then
    echo "Missing packages; run: sudo apt-get install ${need[*]}" >&2
    exit 1
  fi
  echo "Installing from apt: ${need[*]}" >&2
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq >/dev/null
  apt-get install -y -qq --no-install-recommends "${need[@]}" >/dev/null
}

# bench_build [TOOL]: builds the release tool, or only the helpers when TOOL
# names a binary to time instead; sets tool, gen and floor.
bench_build() {
  cmake --preset release >/dev/null
  if [ -z "${1:-}" ]; then
    cmake --build --preset release
    tool=$repo/build/release/tolvo_env_copy
  else
    cmake --build --preset release --target tec_gen_tree tec_floor_walk
    tool=$(realpath "$1")
  fi
  gen=$repo/build/release/bench/tec_gen_tree
  floor=$repo/build/release/bench/tec_floor_walk
  if [ ! -x "$tool" ]; then
    echo "no tool binary at $tool" >&2
    exit 1
  fi
}

# A tree is regenerated when the generator's source changes.
layout=$(cat bench/gen_tree.cpp bench/gen_tree.h | sha256sum | cut -c1-16)

# tree_for NAME ARG...: prints the path of the tree $out/NAME, first making it
# with `tec_gen_tree ARG... DIR` when it is missing or was made by another
# version of the generator. Its manifest, $out/NAME.manifest, holds what
# the generator printed.
tree_for() {
  local name=$1 dir=$out/$1 manifest=$out/$1.manifest
  shift
  if [ -d "$dir" ] && [ -f "$manifest" ] && grep -qx "layout $layout" "$manifest"; then
    echo "$dir"
    return
  fi
  if [ -e "$dir" ]; then
    echo "Removing the stale tree $dir ..." >&2
    rm -rf "$dir"
  fi
  rm -f "$manifest"
  echo "Generating $name ($*) in $dir ..." >&2
  "$gen" "$@" "$dir" >"$manifest.tmp"
  echo "layout $layout" >>"$manifest.tmp"
  mv "$manifest.tmp" "$manifest"
  echo "$dir"
}

# manifest_value NAME KEY: a value the generator printed for tree NAME.
manifest_value() { awk -v k="$2" '$1 == k { print $2 }' "$out/$1.manifest"; }

# machine_line DIR: CPU, cores, memory, kernel and DIR's file system.
machine_line() {
  local cpu mem fs
  cpu=$(awk -F': ' '/^model name/ { print $2; exit }' /proc/cpuinfo)
  mem=$(awk '/^MemTotal/ { printf "%.0f GiB", $2 / 1048576 }' /proc/meminfo)
  fs=$(df -PT "$1" | awk 'NR == 2 { print $2 }')
  echo "${cpu:-unknown CPU}, $(nproc) cores, $mem RAM, Linux $(uname -r), $fs"
}

q() { printf '%q' "$1"; }

# check DESCRIPTION AWK-CONDITION: one "met" or "MISSED" line. Missed
# targets are reported, not failed, since they depend on the machine.
check() {
  if awk "BEGIN { exit !($2) }"; then echo "  met:    $1"; else echo "  MISSED: $1"; fi
}
