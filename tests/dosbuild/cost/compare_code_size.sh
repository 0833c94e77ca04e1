#!/usr/bin/env bash
# compare_code_size.sh BARE.o TYPED.o: fails when the typed object's code is
# larger than the bare one's.
set -euo pipefail
code() { size -A "$1" | awk '$1 ~ /^\.text/ { total += $2 } END { print total + 0 }'; }
bare=$(code "$1")
typed=$(code "$2")
echo "code bytes in the 16-bit build: bare numbers $bare, value types and OwnedBlock $typed"
[ "$typed" -le "$bare" ]
