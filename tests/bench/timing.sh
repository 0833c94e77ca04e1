# Timing helpers of the by-hand benchmark scripts, sourced by them.

now() { date +%s.%N; }
# The middle one of a list of numbers, and the list as "median (min-max)".
median() { printf '%s\n' "$@" | sort -g | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }'; }
spread() { printf '%s\n' "$@" | sort -g | awk '{ a[NR] = $1 } END { printf "%.4f (%.4f-%.4f)", a[int((NR + 1) / 2)], a[1], a[NR] }'; }
calc() { awk "BEGIN { printf \"$1\", $2 }"; }
# The wall-clock seconds of one run of a command.
seconds() { local t0 t1; t0=$(now); eval "$1"; t1=$(now); calc %.4f "$t1 - $t0"; }
# Runs a command three times, prints the median of its wall-clock seconds;
# $before and $after, when set, run ahead of and after each run, untimed.
timed() {
  local times=()
  for run in 1 2 3; do
    [ -n "${before:-}" ] && eval "$before"
    times+=("$(seconds "$1")")
    [ -n "${after:-}" ] && eval "$after"
  done
  median "${times[@]}"
}
