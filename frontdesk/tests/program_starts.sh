#!/bin/sh
# Starts the program offscreen in an empty data folder, waits for its start
# line, asks it to stop and checks that it ended cleanly and logged so.
program="$1"
d=$(mktemp -d)
trap 'rm -rf "$d"' EXIT
LOCALAPPDATA="$d" HOME="$d" QT_QPA_PLATFORM=offscreen "$program" &
pid=$!
i=0
until grep -q 'v2.4.1 启动' "$d"/VexoAssistant/logs/run_*.log 2>/dev/null; do
  i=$((i + 1))
  if [ $i -gt 300 ] || ! kill -0 $pid 2>/dev/null; then
    echo "no start line in the run log" >&2
    kill $pid 2>/dev/null
    exit 1
  fi
  sleep 0.1
done
kill -TERM $pid
wait $pid
code=$?
[ $code -eq 0 ] || { echo "exit code $code" >&2; exit 1; }
grep -q '退出（0）' "$d"/VexoAssistant/logs/run_*.log || { echo "no exit line in the run log" >&2; exit 1; }
