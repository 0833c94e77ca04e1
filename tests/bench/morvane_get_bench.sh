#!/usr/bin/env bash
# By-hand benchmark of morvane get -r, never run by CTest: copies a volume of
# about 1 GB of files out of an image and compares the rate with cat reading
# the same number of bytes straight from the image file, all in one run.
# Prints the BIOS read calls per MB of file data too, and two references:
# cp -r writing the same tree (what creating the files alone costs), and
# morvane cat of the volume's one big file to /dev/null (the read path
# without any file written) against cat of as many bytes.
#
#   tests/bench/morvane_get_bench.sh [BUILD_DIR] [WORK_DIR]
#
# The image is built once into WORK_DIR (default /tmp/morvane-bench) and
# kept. Each measure runs three times over a warm page cache; the median is
# shown.
set -euo pipefail
build=${1:-build}
work=${2:-/tmp/morvane-bench}
morvane=$build/tools/morvane/morvane
mkhpfs=$build/tools/mkhpfs/mkhpfs
image=$work/bench.img
mkdir -p "$work"

if [ ! -f "$image" ]; then
  cat > "$work/bench.hpfs" <<'DESCRIPTION'
disk bench size=1200M heads=255 spt=63 {
  partition hpfs label=BENCH {
    files DATA/F%04d.BIN count=600 size=1M seed=1
    files SMALL/S%05d.DAT count=2000 size=1K..64K seed=5000
    file BIG/HUGE.BIN size=360M runs=40
  }
}
DESCRIPTION
  "$mkhpfs" "$work/bench.hpfs" -o "$work" > /dev/null
fi

source "$(dirname "$0")/timing.sh"

dest=$work/out
rm -rf "$dest"
"$morvane" get -r -q --stats "$image" / "$dest" 2> "$work/stats.txt"
files=$(find "$dest" -type f | wc -l)
bytes=$(find "$dest" -type f -printf '%s\n' | awk '{ s += $1 } END { print s }')
huge=$(stat -c %s "$dest/BIG/HUGE.BIN")
# Ranges of the image as long as the file data and as the big file.
head -c "$bytes" "$image" > "$work/range.img"
head -c "$huge" "$image" > "$work/huge-range.img"
cat "$image" "$work/range.img" "$work/huge-range.img" > /dev/null   # warm the page cache

before="rm -rf '$dest'" get=$(timed "'$morvane' get -r -q '$image' / '$dest'")
before="" raw=$(timed "cat '$work/range.img' > /dev/null")
before="rm -rf '$dest.cp'" cp=$(timed "cp -r '$dest' '$dest.cp'")
before="" catbig=$(timed "'$morvane' cat '$image' BIG/HUGE.BIN > /dev/null")
before="" rawbig=$(timed "cat '$work/huge-range.img' > /dev/null")
rm -rf "$dest" "$dest.cp" "$work/range.img" "$work/huge-range.img"

mbps() { calc %.0f "$1 / $2 / 1048576"; }
echo "volume: $files files, $bytes bytes of file data"
echo "morvane get -r IMAGE / DEST:            $get s, $(mbps "$bytes" "$get") MB/s"
echo "cat of an equal range > /dev/null:      $raw s, $(mbps "$bytes" "$raw") MB/s"
echo "get -r rate / raw rate:                 $(calc %.2f "$raw / $get")"
echo "cp -r of the copied tree:               $cp s, $(mbps "$bytes" "$cp") MB/s"
echo "get -r rate / cp -r rate:               $(calc %.2f "$cp / $get")"
echo "morvane cat BIG/HUGE.BIN > /dev/null:   $catbig s, $(mbps "$huge" "$catbig") MB/s"
echo "cat of an equal range > /dev/null:      $rawbig s, $(mbps "$huge" "$rawbig") MB/s"
echo "morvane cat rate / raw rate:            $(calc %.2f "$rawbig / $catbig")"
sed 's/^morvane: /get -r /' "$work/stats.txt"
