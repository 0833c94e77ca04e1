#!/usr/bin/env bash
# By-hand benchmark of morvane mount, never run by CTest: reads one large
# file through the FUSE mount and compares the rate with morvane cat of the
# same file in one run: to /dev/null (one copy of the data, out of the
# image file, and a write that costs nothing) and through a pipe into cat
# (the bytes reach another program, as they do through the mount). The mount is read once before
# and unmounted and mounted again between runs, so that every run reads
# through the simulated PC rather than the kernel's page cache.
#
#   tests/bench/morvane_mount_bench.sh [BUILD_DIR] [WORK_DIR]
#
# The image is built once into WORK_DIR (default /tmp/morvane-mount-bench)
# and kept. Each measure runs three times over a warm page cache of the
# image; the median is shown.
set -euo pipefail
build=${1:-build}
work=${2:-/tmp/morvane-mount-bench}
morvane=$(realpath "$build/tools/morvane/morvane")
mkhpfs=$build/tools/mkhpfs/mkhpfs
image=$work/bench.img
mnt=$work/mnt
mkdir -p "$work" "$mnt"

if [ ! -f "$image" ]; then
  cat > "$work/bench.hpfs" <<'DESCRIPTION'
disk bench size=600M heads=255 spt=63 {
  partition hpfs label=BENCH {
    file BIG/HUGE.BIN size=400M runs=40
  }
}
DESCRIPTION
  "$mkhpfs" "$work/bench.hpfs" -o "$work" > /dev/null
fi
size=$(stat -c %s "$image")
cat "$image" > /dev/null   # warm the page cache

source "$(dirname "$0")/timing.sh"

bytes=$("$morvane" ls -l "$image" BIG/HUGE.BIN | awk '{ print $2 }')
before="" after="" cat=$(timed "'$morvane' cat '$image' BIG/HUGE.BIN > /dev/null")
before="" after="" pipe=$(timed "'$morvane' cat '$image' BIG/HUGE.BIN | cat > /dev/null")
before="'$morvane' mount '$image' '$mnt'" after="fusermount3 -u '$mnt'" \
  mount=$(timed "cat '$mnt/BIG/HUGE.BIN' > /dev/null")
before="'$morvane' mount '$image' '$mnt'" after="fusermount3 -u '$mnt'" \
  dd=$(timed "dd if='$mnt/BIG/HUGE.BIN' of=/dev/null bs=1M status=none")

mbps() { calc %.0f "$1 / $2 / 1048576"; }
echo "file: BIG/HUGE.BIN, $bytes bytes (image $size bytes)"
echo "morvane cat > /dev/null:                $cat s, $(mbps "$bytes" "$cat") MB/s"
echo "morvane cat | cat > /dev/null:          $pipe s, $(mbps "$bytes" "$pipe") MB/s"
echo "cat of the file in the mount:           $mount s, $(mbps "$bytes" "$mount") MB/s"
echo "dd bs=1M of the file in the mount:      $dd s, $(mbps "$bytes" "$dd") MB/s"
echo "mount rate / morvane cat rate:          $(calc %.2f "$cat / $mount") (cat), $(calc %.2f "$cat / $dd") (dd bs=1M)"
echo "mount rate / morvane cat | cat rate:    $(calc %.2f "$pipe / $mount") (cat), $(calc %.2f "$pipe / $dd") (dd bs=1M)"
