#!/bin/sh
# Starts the program offscreen in an empty data folder, waits for its start
# line, asks it to stop and checks that it ended cleanly and logged so.
. "$(dirname "$0")/start_lib.sh"
start_program "no start line in the run log"
kill -TERM $pid
wait $pid
code=$?
[ $code -eq 0 ] || { echo "exit code $code" >&2; exit 1; }
grep -q '退出（0）' "$d"/VexoAssistant/logs/run_*.log || { echo "no exit line in the run log" >&2; exit 1; }
