# Sourced by the start-up scripts: an empty data folder and a start that is
# up once its window's first scan is in the run log (one more than before it).
# The program writes no start line of its own; offscreen it finds no window.
program="$1"
d=$(mktemp -d)
trap 'rm -rf "$d"' EXIT

SCAN_LINE='未检测到可用窗口，请先打开模拟器'
scan_lines() { cat "$d"/VexoAssistant/logs/run_*.log 2>/dev/null | grep -c "$SCAN_LINE"; }
log_lines() { cat "$d"/VexoAssistant/logs/run_*.log 2>/dev/null | wc -l; }

# start_program MESSAGE [ARGUMENT...]: MESSAGE is said when it does not come up.
start_program() {
  message="$1"
  shift
  before=$(scan_lines)
  LOCALAPPDATA="$d" HOME="$d" QT_QPA_PLATFORM=offscreen "$program" "$@" &
  pid=$!
  i=0
  until [ "$(scan_lines)" -gt "$before" ]; do
    i=$((i + 1))
    if [ $i -gt 300 ] || ! kill -0 $pid 2>/dev/null; then
      echo "$message" >&2
      kill $pid 2>/dev/null
      exit 1
    fi
    sleep 0.1
  done
}
