#!/usr/bin/env bash
# vexo_dev as a developer starts it: its options and their refusals, every
# file of a run in its own folder (nothing in the user's home), the
# program's assets found, and a day that keeps the folder's settings.
set -uo pipefail
dev="$1"
d=$(mktemp -d)
trap 'rm -rf "$d"' EXIT
mkdir -p "$d/home"
export HOME="$d/home"
unset LOCALAPPDATA
export QT_QPA_PLATFORM=offscreen
failures=0
fail() {
  echo "$1" >&2
  failures=$((failures + 1))
}

# Started in spite of it, the program would run until stopped.
out=$(timeout 60 "$dev" --window 2 2>&1)
code=$?
[ "$code" = 2 ] || fail "an unknown option was not refused (exit $code)"
grep -qF "unknown option --window" <<<"$out" || fail "an unknown option not named: $out"

help=$(timeout 60 "$dev" --help)
for word in "--windows N" "--folder DIR" "--day" "settings.json.before-day-"; do
  grep -qF -- "$word" <<<"$help" || fail "--help says nothing of $word"
done

# starts DIR ARGS...: vexo_dev on DIR until its run log says the program is ready.
starts() {
  local dir="$1"
  shift
  "$dev" --folder "$dir" "$@" 2>"$dir.err" &
  pid=$!
  local i=0
  until grep -qs '程序就绪' "$dir"/user/VexoAssistant/logs/run_*.log; do
    i=$((i + 1))
    if [ $i -gt 600 ] || ! kill -0 $pid 2>/dev/null; then
      fail "vexo_dev $* did not come up in its folder: $(cat "$dir.err")"
      kill $pid 2>/dev/null
      return 1
    fi
    sleep 0.1
  done
}

if starts "$d/run" --windows 1; then
  sleep 3
  kill -TERM $pid
  wait $pid
  grep -qs '缺少图片 app_icon.ico' "$d"/run/user/VexoAssistant/logs/run_*.log &&
    fail "the program's icon was not found: $(grep -h 'app_icon' "$d"/run/user/VexoAssistant/logs/run_*.log)"
fi
left=$(find "$d/home" -mindepth 1)
[ -z "$left" ] || fail "vexo_dev wrote into the home folder: $left"

mkdir -p "$d/day"
printf '{"mine": 1}\n' >"$d/day/settings.json"
if starts "$d/day" --windows 1 --day; then
  kill -TERM $pid
  wait $pid
fi
kept=("$d"/day/settings.json.before-day-*)
if [ -f "${kept[0]}" ]; then
  [ "$(cat "${kept[0]}")" = '{"mine": 1}' ] || fail "the kept settings are not the folder's: $(cat "${kept[0]}")"
else
  fail "--day wrote over the folder's settings.json without a copy"
fi

[ "$failures" = 0 ] && echo "vexo_dev: options, its own folder, the assets and the kept settings"
exit "$failures"
