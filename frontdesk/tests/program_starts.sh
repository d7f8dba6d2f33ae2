#!/bin/sh
# Starts the program offscreen in an empty data folder, waits for its window's
# first scan, asks it to stop and checks that it ended cleanly.
. "$(dirname "$0")/start_lib.sh"
start_program "the window did not come up"
kill -TERM $pid
wait $pid
code=$?
[ $code -eq 0 ] || { echo "exit code $code" >&2; exit 1; }
