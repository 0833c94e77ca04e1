# Timing helpers of the by-hand benchmark scripts, sourced by them.

now() { date +%s.%N; }
median() { printf '%s\n' "$@" | sort -g | sed -n 2p; }
calc() { awk "BEGIN { printf \"$1\", $2 }"; }
# Runs a command three times, prints the median of its wall-clock seconds;
# $before and $after, when set, run ahead of and after each run, untimed.
timed() {
  local times=() t0 t1
  for run in 1 2 3; do
    [ -n "${before:-}" ] && eval "$before"
    t0=$(now); eval "$1"; t1=$(now)
    times+=("$(calc %.4f "$t1 - $t0")")
    [ -n "${after:-}" ] && eval "$after"
  done
  median "${times[@]}"
}
