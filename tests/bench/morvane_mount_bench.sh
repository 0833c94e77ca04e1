#!/usr/bin/env bash
# By-hand benchmark of morvane mount, never run by CTest: reads one large
# file through the FUSE mount and compares the rate with morvane cat of the
# same file in one run: to /dev/null (one copy of the data, out of the
# image file, and a write that costs nothing) and through a pipe into cat
# (the bytes reach another program, as they do through the mount). The
# volume is mounted afresh for every read of the mount, so that every read
# reaches the server rather than the kernel's page cache of the mount. The
# system time of a reader of the mount shows what its own kernel spends.
# Both are also copied into a file (in /dev/shm, a file system in memory,
# where it exists): the bytes land in a file, as when a user copies one out.
# The mount is read as it is made by default and with --direct-io; a mount
# with --stats at the end shows how its reads were served.
#
#   tests/bench/morvane_mount_bench.sh [BUILD_DIR] [WORK_DIR]
#
# The image is built once into WORK_DIR (default /tmp/morvane-mount-bench)
# and kept. Every measure reads over a warm page cache of the image, in
# rounds that alternate the measures (ROUNDS, default 5); the median and the
# spread are shown.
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
copies=$work
[ -d /dev/shm ] && [ -w /dev/shm ] && copies=$(mktemp -d /dev/shm/morvane-mount-bench.XXXXXX)
copy=$copies/copy.bin
trap 'rm -f "$copy"; [ "$copies" = "$work" ] || rmdir "$copies"' EXIT
cat "$image" > /dev/null   # warm the page cache

source "$(dirname "$0")/timing.sh"
# The system time of the reader alone, in seconds: what the kernel spends on
# its side of the mount (page cache and copies), however busy the server is.
readerSystem() { local TIMEFORMAT=%S; { time cat "$1" > /dev/null; } 2>&1; }

bytes=$("$morvane" ls -l "$image" BIG/HUGE.BIN | awk '{ print $2 }')
# Rounds alternate the measures, so that a change of the machine's load
# reaches them all alike.
rounds=${ROUNDS:-5}
cats=() pipes=() mounts=() dds=() systems=() directs=() directDds=() catCopies=() mountCopies=() directCopies=()
for round in $(seq "$rounds"); do
  cats+=("$(seconds "'$morvane' cat '$image' BIG/HUGE.BIN > /dev/null")")
  pipes+=("$(seconds "'$morvane' cat '$image' BIG/HUGE.BIN | cat > /dev/null")")
  "$morvane" mount "$image" "$mnt"
  mounts+=("$(seconds "cat '$mnt/BIG/HUGE.BIN' > /dev/null")")
  fusermount3 -u "$mnt"
  "$morvane" mount "$image" "$mnt"
  dds+=("$(seconds "dd if='$mnt/BIG/HUGE.BIN' of=/dev/null bs=1M status=none")")
  fusermount3 -u "$mnt"
  "$morvane" mount "$image" "$mnt"
  systems+=("$(readerSystem "$mnt/BIG/HUGE.BIN")")
  fusermount3 -u "$mnt"
  "$morvane" mount --direct-io "$image" "$mnt"
  directs+=("$(seconds "cat '$mnt/BIG/HUGE.BIN' > /dev/null")")
  fusermount3 -u "$mnt"
  "$morvane" mount --direct-io "$image" "$mnt"
  directDds+=("$(seconds "dd if='$mnt/BIG/HUGE.BIN' of=/dev/null bs=1M status=none")")
  fusermount3 -u "$mnt"
  catCopies+=("$(seconds "'$morvane' cat '$image' BIG/HUGE.BIN > '$copy'")")
  rm -f "$copy"
  "$morvane" mount "$image" "$mnt"
  mountCopies+=("$(seconds "cat '$mnt/BIG/HUGE.BIN' > '$copy'")")
  fusermount3 -u "$mnt"
  rm -f "$copy"
  "$morvane" mount --direct-io "$image" "$mnt"
  directCopies+=("$(seconds "cat '$mnt/BIG/HUGE.BIN' > '$copy'")")
  fusermount3 -u "$mnt"
  rm -f "$copy"
done
cat=$(median "${cats[@]}") pipe=$(median "${pipes[@]}") mount=$(median "${mounts[@]}") dd=$(median "${dds[@]}")
direct=$(median "${directs[@]}") directDd=$(median "${directDds[@]}")
catCopy=$(median "${catCopies[@]}") mountCopy=$(median "${mountCopies[@]}") directCopy=$(median "${directCopies[@]}")

mbps() { calc %.0f "$1 / $2 / 1048576"; }
# How the server served one read of the file: the bytes it named in the
# image file, those the simulated PC read, and the BIOS reads.
served() {
  "$morvane" mount -f --stats "$image" "$mnt" 2> "$work/stats.txt" &
  local server=$!
  while ! mountpoint -q "$mnt"; do sleep 0.05; done
  cat "$mnt/BIG/HUGE.BIN" > /dev/null
  fusermount3 -u "$mnt"
  wait "$server"
  sed 's/^morvane: /  /' "$work/stats.txt"
}

echo "file: BIG/HUGE.BIN, $bytes bytes (image $size bytes); $rounds rounds, seconds as median (min-max)"
echo "morvane cat > /dev/null:                $(spread "${cats[@]}") s, $(mbps "$bytes" "$cat") MB/s"
echo "morvane cat | cat > /dev/null:          $(spread "${pipes[@]}") s, $(mbps "$bytes" "$pipe") MB/s"
echo "cat of the file in the mount:           $(spread "${mounts[@]}") s, $(mbps "$bytes" "$mount") MB/s"
echo "dd bs=1M of the file in the mount:      $(spread "${dds[@]}") s, $(mbps "$bytes" "$dd") MB/s"
echo "system time of that cat (its kernel):   $(spread "${systems[@]}") s"
echo "cat, mounted with --direct-io:          $(spread "${directs[@]}") s, $(mbps "$bytes" "$direct") MB/s"
echo "dd bs=1M, mounted with --direct-io:     $(spread "${directDds[@]}") s, $(mbps "$bytes" "$directDd") MB/s"
echo "morvane cat > a file:                   $(spread "${catCopies[@]}") s, $(mbps "$bytes" "$catCopy") MB/s ($copies)"
echo "cat of the file in the mount > a file:  $(spread "${mountCopies[@]}") s, $(mbps "$bytes" "$mountCopy") MB/s"
echo "the same, mounted with --direct-io:     $(spread "${directCopies[@]}") s, $(mbps "$bytes" "$directCopy") MB/s"
echo "mount rate / morvane cat rate:          $(calc %.2f "$cat / $mount") (cat), $(calc %.2f "$cat / $dd") (dd bs=1M)"
echo "mount rate / morvane cat | cat rate:    $(calc %.2f "$pipe / $mount") (cat), $(calc %.2f "$pipe / $dd") (dd bs=1M)"
echo "--direct-io rate / morvane cat rate:    $(calc %.2f "$cat / $direct") (cat), $(calc %.2f "$cat / $directDd") (dd bs=1M)"
echo "--direct-io rate / morvane cat | cat:   $(calc %.2f "$pipe / $direct") (cat), $(calc %.2f "$pipe / $directDd") (dd bs=1M)"
echo "copied into a file, mount / morvane cat: $(calc %.2f "$catCopy / $mountCopy") (default), $(calc %.2f "$catCopy / $directCopy") (--direct-io)"
echo "one read of the file through the mount:"
served
