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

# Handed to Qt, which ignores what it does not know, these would start the
# program without a word of what was asked.
for args in "-windows 3" "-windows=3" "-folder=x" "3" "-day" "--windows 2 -platform offscreen 3"; do
  # shellcheck disable=SC2086
  out=$(timeout 60 "$dev" $args 2>&1)
  code=$?
  [ "$code" = 2 ] || fail "vexo_dev $args was not refused (exit $code): $out"
done
out=$(timeout 60 "$dev" -windows 3 2>&1)
grep -qF -- "unknown option -windows (vexo_dev's own options have two dashes: --windows)" <<<"$out" ||
  fail "a one-dash option of ours not named: $out"
out=$(timeout 60 "$dev" -windows=3 2>&1)
grep -qF -- "unknown option -windows=3 (vexo_dev's own options have two dashes: --windows)" <<<"$out" ||
  fail "a one-dash option of ours with its value not named: $out"
out=$(timeout 60 "$dev" --windows 1 3 2>&1)
grep -qF 'unexpected argument "3"' <<<"$out" || fail "a bare argument not named: $out"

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
  grep -qF "vexo_dev: 1 simulated window, data in" "$d/run.err" || fail "one window not said so: $(cat "$d/run.err")"
  sleep 3
  kill -TERM $pid
  wait $pid
fi
left=$(find "$d/home" -mindepth 1)
[ -z "$left" ] || fail "vexo_dev wrote into the home folder: $left"

# Without --folder each run has a new folder under the temporary folder,
# gone when the run ends.
mkdir -p "$d/tmp"
folders=()
for run in 1 2; do
  TMPDIR="$d/tmp" "$dev" --windows 1 2>"$d/default.err" &
  pid=$!
  i=0
  until grep -qs '程序就绪' "$d"/tmp/vexo_dev_*/user/VexoAssistant/logs/run_*.log; do
    i=$((i + 1))
    if [ $i -gt 600 ] || ! kill -0 $pid 2>/dev/null; then
      fail "run $run without --folder did not come up: $(cat "$d/default.err")"
      break
    fi
    sleep 0.1
  done
  folders+=("$(cd "$d/tmp" && ls -d vexo_dev_* 2>/dev/null)")
  kill -TERM $pid
  wait $pid
  left=$(cd "$d/tmp" && ls -d vexo_dev_* 2>/dev/null)
  [ -z "$left" ] || fail "run $run left its folder: $left"
done
[ -n "${folders[0]}" ] && [ "${folders[0]}" != "${folders[1]}" ] || fail "two runs had the one folder ${folders[0]}"

mkdir -p "$d/day"
printf '{"mine": 1}\n' >"$d/day/settings.json"
if starts "$d/day" --windows 1 --day; then
  # The day has begun hosting by then.
  sleep 3
  kill -TERM $pid
  wait $pid
  grep -qF "the program was quit after" "$d/day.err" ||
    fail "a day ended by quitting was not said so: $(cat "$d/day.err")"
  grep -qF "the day is over" "$d/day.err" && fail "a day ended by quitting was called over: $(cat "$d/day.err")"
fi
kept=("$d"/day/settings.json.before-day-*)
if [ -f "${kept[0]}" ]; then
  [ "$(cat "${kept[0]}")" = '{"mine": 1}' ] || fail "the kept settings are not the folder's: $(cat "${kept[0]}")"
else
  fail "--day wrote over the folder's settings.json without a copy"
fi

[ "$failures" = 0 ] && echo "vexo_dev: options, its own folder, a new one each run, the assets and the kept settings"
exit "$failures"
