#!/usr/bin/env bash
# Runs clang-tidy with the checks of .clang-tidy over the core (disk/,
# hpfs/, redirector/, installer/ and the portable platform files) as the
# host build compiles it:
#
#   tools/tidy.sh [BUILD_DIR]      default build; fails on any finding
#
# BUILD_DIR must have been configured (it exports compile_commands.json).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
tidy=${CLANG_TIDY:-clang-tidy}
command -v "$tidy" > /dev/null || { echo "$tidy is not installed (Debian: clang-tidy)" >&2; exit 2; }
[ -f "$build/compile_commands.json" ] || { echo "no $build/compile_commands.json: configure $build first" >&2; exit 2; }

# The core sources are compiled twice, for the host and for DOS; clang-tidy
# reads the host build's commands only.
database=$(mktemp -d)
trap 'rm -rf "$database"' EXIT
python3 - "$build/compile_commands.json" "$database/compile_commands.json" <<'PY'
import json, sys
entries = [e for e in json.load(open(sys.argv[1])) if "-m16" not in e.get("command", "")]
json.dump(entries, open(sys.argv[2], "w"))
PY

files=$(git ls-files 'disk/*.cpp' 'hpfs/*.cpp' 'redirector/*.cpp' 'installer/*.cpp' 'platform/*.cpp' | grep -v '^platform/.*/')
count=$(echo "$files" | wc -w)
echo "$files" | xargs -P "$(nproc)" -n 4 "$tidy" -p "$database" --quiet 2> /dev/null | tee "$database/findings" || true
findings=$(grep -c ': \(warning\|error\):' "$database/findings" || true)
echo "tidy: $count files checked, $findings findings"
[ "$findings" -eq 0 ]
