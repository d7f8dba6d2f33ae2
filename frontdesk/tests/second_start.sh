#!/bin/sh
# Starts the program, then starts it again for the same user: the second start
# hands over to the first and ends at once, and the first keeps running.
# (That the second start writes nothing to the run log: ProgramEntry in
# program_tests.)
. "$(dirname "$0")/start_lib.sh"
start_program "the first start did not come up"
began=$(date +%s)
LOCALAPPDATA="$d" HOME="$d" QT_QPA_PLATFORM=offscreen timeout 30 "$program"
code=$?
took=$(($(date +%s) - began))
[ $code -eq 0 ] || { echo "second start: exit code $code" >&2; kill $pid; exit 1; }
[ $took -le 10 ] || { echo "the second start took $took s to end" >&2; kill $pid; exit 1; }
[ "$(scan_lines)" -eq 1 ] || { echo "two copies started" >&2; kill $pid; exit 1; }
kill -0 $pid || { echo "the first copy ended" >&2; exit 1; }
# The first copy is ended by the signal (the program has no handler of it).
kill -TERM $pid
wait $pid
[ $? -eq 143 ] || { echo "the first copy did not end by the termination request" >&2; exit 1; }
