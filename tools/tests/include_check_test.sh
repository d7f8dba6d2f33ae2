#!/usr/bin/env bash
# tools/include_check on a small tree of the real groups: each planted upward
# include fails it and is named by file and line; each allowed one passes.
set -euo pipefail
repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
cd "$tree"
git init -q .
mkdir -p tools
cp "$repo/tools/include_check" tools/

header() {
  mkdir -p "$(dirname "$1")"
  echo '#pragma once' >"$1"
}
header common/include/common/text.h
header platform/os_bridge/include/os_bridge/desktop.h
header vision/sortie_rush/include/sortie_rush/pages.h
header hosting/autopilot/include/autopilot/shield_settings.h
header features/ursa_raid/include/ursa_raid/rally_cards.h
header features/mining/include/mining/worker.h
header ui/aegis_widget/include/aegis_widget/shield_dialog.h
header update/updater/include/updater/check.h
header frontdesk/runtime/run_log.h
header frontdesk/shell/main_window.h
header frontdesk/hosting_page/page.h
header testing/include/testing/clock.h
header hosting/rota_engine/include/rota_engine/account_context.h
echo 'struct AccountContext {};' >>hosting/rota_engine/include/rota_engine/account_context.h
header frontdesk/hosting/account_view.h
header frontdesk/hosting/hosting_controller.h
echo '#include "rota_engine/account_context.h"' >>frontdesk/hosting/hosting_controller.h
header frontdesk/hosting_dialogs/page_port.h
echo '#include "hosting/account_view.h"' >>frontdesk/hosting_dialogs/page_port.h
git add -A

failures=0
# $1: pass or fail; $2: the planted file; $3: its one line; $4: "untracked"
# to leave the file out of git.
plant() {
  local want=$1 file=$2 line=$3 how=${4:-added} out rc
  mkdir -p "$(dirname "$file")"
  printf '%s\n' "$line" >"$file"
  [ "$how" = untracked ] || git add -A
  out=$(tools/include_check 2>&1) && rc=0 || rc=$?
  [ "$how" = untracked ] || git rm -q --cached "$file"
  rm "$file"
  if [ "$want" = fail ] && { [ "$rc" -ne 1 ] || ! grep -qF "$file:1:" <<<"$out"; }; then
    echo "FAIL: '$line' in $file passed (rc $rc): $out"
    failures=$((failures + 1))
  elif [ "$want" = pass ] && [ "$rc" -ne 0 ]; then
    echo "FAIL: '$line' in $file was refused (rc $rc): $out"
    failures=$((failures + 1))
  fi
}

plant pass common/src/text.cpp '#include "common/text.h"'
plant fail vision/sortie_rush/src/pages.cpp '#include "ursa_raid/rally_cards.h"'
plant fail vision/sortie_rush/src/pages.cpp '#include <ursa_raid/rally_cards.h>'
plant fail common/src/text.cpp '  #  include   <os_bridge/desktop.h>'
plant fail features/ursa_raid/include/ursa_raid/bear.h '#include "aegis_widget/shield_dialog.h"'
plant fail hosting/autopilot_core/src/nav.cpp '#include "ursa_raid/rally_cards.h"'
plant fail ui/aegis_widget/src/shield_dialog.cpp '#include "updater/check.h"'
plant fail update/updater/src/check.cpp '#include "runtime/run_log.h"'
plant fail features/mining/src/worker.cpp '#include "testing/clock.h"'
plant fail features/mining/src/worker.cpp '#include <QWidget>'
plant fail hosting/autopilot/src/shield.cpp '#include <QtWidgets/QLabel>'
plant fail frontdesk/runtime/run_log.cpp '#include "shell/main_window.h"'
plant fail frontdesk/shell/main_window.cpp '#include "hosting_page/page.h"'
plant fail frontdesk/hosting_page/page_tick.cpp '#include "hosting/hosting_controller.h"'
plant fail frontdesk/hosting_page/rows.h '#include <rota_engine/account_context.h>'
plant pass frontdesk/hosting_page/page_tick.cpp '#include "hosting_dialogs/page_port.h"'
plant fail frontdesk/hosting_dialogs/window_choice_dialog.cpp '#include "hosting/hosting_controller.h"'
plant fail frontdesk/hosting_dialogs/account_scan_dialog.h '#include <hosting/hosting_controller.h>'
plant pass frontdesk/hosting_dialogs/dialog_parts.cpp '#include "hosting/hosting_controller.h"'
plant pass frontdesk/program/open_hosting.cpp '#include "hosting/hosting_controller.h"'
plant pass features/ursa_raid/src/raider.cpp '#include "sortie_rush/pages.h"'
plant pass features/ursa_raid/src/raider.cpp '#include "mining/worker.h"'
plant pass features/ursa_raid/src/raider.cpp '// #include "aegis_widget/shield_dialog.h"'
plant pass frontdesk/hosting/presets.cpp '#include <ursa_raid/rally_cards.h>'
plant pass ui/aegis_widget/src/shield_dialog.cpp '#include <QWidget>'
plant pass features/mining/src/worker.cpp '#include <QObject>'
plant pass platform/os_bridge/src/tk_binding.cpp '#include <QWidget>'
plant pass vision/sortie_rush/tests/pages_test.cpp '#include "ursa_raid/rally_cards.h"'
plant pass vision/sortie_rush/tests/pages_test.cpp '#include "testing/clock.h"'

# A relative include is judged by the file it names.
plant fail vision/sortie_rush/src/pages.cpp '#include "../../../features/ursa_raid/include/ursa_raid/rally_cards.h"'
plant fail vision/sortie_rush/src/pages.cpp '#include "../../../features/mining/src/worker_impl.h"'
plant fail common/src/text.cpp '#include "./../../hosting/autopilot/src/core/nav.h"'
plant fail update/updater/src/check.cpp '#include "../../../frontdesk/runtime/run_log.h"'
plant fail frontdesk/runtime/run_log.cpp '#include "../shell/main_window.h"'
plant fail frontdesk/hosting_page/parts/rows.cpp '#include "../../shell/main_window.h"'
plant fail frontdesk/shell/main_window.cpp '#include "runtime/../hosting_page/page.h"'
plant fail frontdesk/hosting_dialogs/window_choice_dialog.cpp '#include "../hosting/hosting_controller.h"'
plant fail frontdesk/hosting_page/rows.h '#include "../../hosting/rota_engine/include/rota_engine/account_context.h"'
plant pass frontdesk/shell/main_window.cpp '#include "../runtime/run_log.h"'
plant pass common/src/text.cpp '#include "../include/common/text.h"'
plant pass features/mining/src/worker.cpp '#include "../../../hosting/autopilot/src/core/nav.h"'
plant pass features/mining/src/worker.cpp '#include "../../../hosting/autopilot/session_include/autopilot/shield_settings.h"'
plant pass vision/sortie_rush/tests/pages_test.cpp '#include "../../../features/ursa_raid/include/ursa_raid/rally_cards.h"'

# A file not yet added to git is checked as well.
plant fail vision/sortie_rush/src/pages.cpp '#include "ursa_raid/rally_cards.h"' untracked
plant fail frontdesk/runtime/run_log.cpp '#include "../shell/main_window.h"' untracked
plant fail features/mining/src/worker.cpp '#include <QWidget>' untracked
plant fail frontdesk/hosting_page/rows.h '#include <rota_engine/account_context.h>' untracked
plant fail frontdesk/hosting_dialogs/account_scan_dialog.h '#include <hosting/hosting_controller.h>' untracked
plant pass common/src/text.cpp '#include "common/text.h"' untracked

[ "$failures" -eq 0 ] && echo "include_check: every planted case as expected"
exit "$failures"
