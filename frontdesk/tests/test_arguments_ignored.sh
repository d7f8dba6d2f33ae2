#!/bin/sh
# The program reads no arguments of its own (Qt reads its own): the
# development program's flags and flags named after the tests' start options
# (ProgramSetup's folder, a services change that removes an engine or lifts
# the four-window limit) change nothing. A copy in a folder of its own starts
# once plainly and once with them: both find no emulator window, log the
# same lines, leave the same files and end cleanly, and nothing appears
# where the flags point.
. "$(dirname "$0")/start_lib.sh"
mkdir "$d/bin"
cp "$program" "$d/bin/frontdesk"
program="$d/bin/frontdesk"
other="$d/elsewhere"

runs=0
run_once() {
  runs=$((runs + 1))
  log_lines > "$d/from.$runs"
  start_program "start $runs did not come up" "$@"
  kill -TERM $pid
  wait $pid
  code=$?
  # The request ends the process by its signal (the program has no handler).
  [ $code -eq 143 ] || { echo "start $runs: exit code $code" >&2; exit 1; }
  (cd "$d/bin" && find . | sort) > "$d/files.$runs"
}

run_once
run_once --windows 8 --folder "$other" --windows=8 --folder="$other" \
  --program-folder "$other" --program_folder="$other" --max-windows 8 --max_windows=8 \
  --no-miner --make_miner= --hosting-services "" --window-options --on-window

# Each start's lines without their time, in order.
lines() {
  cat "$d"/VexoAssistant/logs/run_*.log | sed 's/^\[[0-9:]*\] //' |
    awk -v from="$(cat "$d/from.$1")" -v to="$2" 'NR > from && (to == "" || NR <= to)'
}
lines 1 "$(cat "$d/from.2")" > "$d/plain"
lines 2 "" > "$d/flags"
cmp -s "$d/plain" "$d/flags" || { echo "the flags changed the run log:" >&2; diff "$d/plain" "$d/flags" >&2; exit 1; }
cmp -s "$d/files.1" "$d/files.2" || { echo "the flags changed the program's folder:" >&2; diff "$d/files.1" "$d/files.2" >&2; exit 1; }
[ ! -e "$other" ] || { echo "something was written where the flags point" >&2; exit 1; }
