#!/bin/sh
# Starts the program, then starts it again for the same user: the second start
# hands over to the first and ends at once, and the first keeps running.
program="$1"
d=$(mktemp -d)
trap 'rm -rf "$d"' EXIT
LOCALAPPDATA="$d" HOME="$d" QT_QPA_PLATFORM=offscreen "$program" &
pid=$!
i=0
until grep -q 'v2.4.1 启动' "$d"/VexoAssistant/logs/run_*.log 2>/dev/null; do
  i=$((i + 1))
  if [ $i -gt 300 ] || ! kill -0 $pid 2>/dev/null; then
    echo "the first start did not come up" >&2
    kill $pid 2>/dev/null
    exit 1
  fi
  sleep 0.1
done
LOCALAPPDATA="$d" HOME="$d" QT_QPA_PLATFORM=offscreen timeout 30 "$program"
code=$?
[ $code -eq 0 ] || { echo "second start: exit code $code" >&2; kill $pid; exit 1; }
grep -q '已在运行' "$d"/VexoAssistant/logs/run_*.log || { echo "no hand-over line" >&2; kill $pid; exit 1; }
[ "$(grep -c 'v2.4.1 启动' "$d"/VexoAssistant/logs/run_*.log)" -eq 1 ] || { echo "two copies started" >&2; kill $pid; exit 1; }
kill -0 $pid || { echo "the first copy ended" >&2; exit 1; }
kill -TERM $pid
wait $pid
