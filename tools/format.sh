#!/usr/bin/env bash
# Formats the C++ sources of the tree with clang-format and .clang-format.
#
#   tools/format.sh [FILE...]      formats the files named, or every tracked
#                                  .cpp and .h file of the tree; over the
#                                  whole tree it also removes
#                                  tools/format-pending.txt
#   tools/format.sh --check        lists the files clang-format would change
#                                  and fails if there are any
#
# tools/format-pending.txt names folders (one a line, ending in /) whose
# files are not yet brought to the format; --check passes over the files
# directly in them until the whole tree has been formatted once.
set -euo pipefail
cd "$(dirname "$0")/.."

formatter=${CLANG_FORMAT:-clang-format}
pending=tools/format-pending.txt
command -v "$formatter" > /dev/null || { echo "$formatter is not installed (Debian: clang-format)" >&2; exit 2; }

sources() { git ls-files '*.cpp' '*.h'; }

is_pending() {
    [ -f "$pending" ] && grep -qxF "$(dirname "$1")/" "$pending"
}

if [ "${1:-}" = "--check" ]; then
    changed=0
    checked=0
    while read -r file; do
        is_pending "$file" && continue
        checked=$((checked + 1))
        if ! "$formatter" --style=file "$file" | cmp -s - "$file"; then
            echo "not formatted: $file"
            changed=$((changed + 1))
        fi
    done < <(sources)
    echo "format: $checked files checked, $changed not formatted"
    [ "$changed" -eq 0 ] || echo "tools/format.sh FILE... formats them"
    [ "$changed" -eq 0 ]
elif [ $# -gt 0 ]; then
    "$formatter" --style=file -i "$@"
else
    sources | xargs -r "$formatter" --style=file -i
    rm -f "$pending"
fi
