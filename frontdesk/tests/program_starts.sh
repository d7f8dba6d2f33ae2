#!/bin/sh
# Starts the program offscreen in an empty data folder, waits for its window's
# first scan and sends it a termination request, which meets no handler of
# the program's own: the process ends by the signal.
. "$(dirname "$0")/start_lib.sh"
start_program "the window did not come up"
kill -TERM $pid
wait $pid
code=$?
[ $code -eq 143 ] || { echo "a termination request: exit code $code, not the signal's 143" >&2; exit 1; }
