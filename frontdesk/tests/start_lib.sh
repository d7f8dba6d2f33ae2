# Sourced by the start-up scripts: an empty data folder and a start that is
# up once its start line is in the run log (one more than before it).
program="$1"
d=$(mktemp -d)
trap 'rm -rf "$d"' EXIT

start_lines() { cat "$d"/VexoAssistant/logs/run_*.log 2>/dev/null | grep -c 'v2.4.1 启动'; }

# start_program MESSAGE [ARGUMENT...]: MESSAGE is said when it does not come up.
start_program() {
  message="$1"
  shift
  before=$(start_lines)
  LOCALAPPDATA="$d" HOME="$d" QT_QPA_PLATFORM=offscreen "$program" "$@" &
  pid=$!
  i=0
  until [ "$(start_lines)" -gt "$before" ]; do
    i=$((i + 1))
    if [ $i -gt 300 ] || ! kill -0 $pid 2>/dev/null; then
      echo "$message" >&2
      kill $pid 2>/dev/null
      exit 1
    fi
    sleep 0.1
  done
}
