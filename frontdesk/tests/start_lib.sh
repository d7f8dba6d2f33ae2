# Sourced by the start-up scripts: an empty data folder and a first start that
# is up once its start line is in the run log.
program="$1"
d=$(mktemp -d)
trap 'rm -rf "$d"' EXIT

start_program() {
  LOCALAPPDATA="$d" HOME="$d" QT_QPA_PLATFORM=offscreen "$program" &
  pid=$!
  i=0
  until grep -q 'v2.4.1 启动' "$d"/VexoAssistant/logs/run_*.log 2>/dev/null; do
    i=$((i + 1))
    if [ $i -gt 300 ] || ! kill -0 $pid 2>/dev/null; then
      echo "$1" >&2
      kill $pid 2>/dev/null
      exit 1
    fi
    sleep 0.1
  done
}
