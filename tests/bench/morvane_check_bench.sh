#!/usr/bin/env bash
# By-hand benchmark of morvane check, never run by CTest: a 10 GB volume
# with two files, a 2 GB volume of 15,000 files (10,000 in one directory,
# 5,000 long names), and a 10 GB volume filled with 9 GB of files. Each is
# checked and, as the baseline of the same run, read whole with cat (what a
# reader whose time follows the volume's size pays); the ratio check / cat
# is printed, and the check's peak memory.
#
#   tests/bench/morvane_check_bench.sh [BUILD_DIR] [WORK_DIR]
#
# The images are built once into WORK_DIR (default /tmp/morvane-check-bench)
# and kept. Each measure runs three times over a warm page cache; the median
# is shown.
set -euo pipefail
build=${1:-build}
work=${2:-/tmp/morvane-check-bench}
morvane=$build/tools/morvane/morvane
mkhpfs=$build/tools/mkhpfs/mkhpfs
mkdir -p "$work"

describe() {
  case $1 in
    large) echo 'disk large size=10G { partition hpfs label=LARGE {
      file README.TXT size=3000 content=text
      file DATA/PART.BIN size=30M runs=40 } }' ;;
    many) echo 'disk many size=2G { partition hpfs label=MANY {
      files BIG/F%05d.TXT count=10000 size=1..3000 content=text
      files "LONG/a long name number %05d among many.text" count=5000 size=10..200 } }' ;;
    full) echo 'disk full size=10G { partition hpfs label=FULL {
      files DATA/F%04d.BIN count=900 size=10M content=zero runs=4 } }' ;;
  esac
}

source "$(dirname "$0")/timing.sh"

printf '%-6s %10s %10s %8s %9s  %s\n' volume check cat ratio memory summary
for name in large many full; do
  image=$work/$name/$name.img
  if [ ! -f "$image" ]; then
    describe $name > "$work/$name.hpfs"
    "$mkhpfs" "$work/$name.hpfs" -o "$work/$name" > /dev/null
  fi
  status=0
  summary=$("$morvane" check "$image" | tail -1) || status=$?
  memory=$( { /usr/bin/time -f %M "$morvane" check "$image" > /dev/null; } 2>&1 | tail -1 || true)
  check=$(timed "'$morvane' check '$image' > /dev/null || true")
  whole=$(timed "cat '$image' > /dev/null")
  printf '%-6s %9.3fs %9.3fs %8.4f %6d MB  %s (exit %d)\n' $name "$check" "$whole" \
    "$(calc %.6f "$check / $whole")" $((memory / 1024)) "$(echo "$summary" | sed 's/^ *//')" $status
done
