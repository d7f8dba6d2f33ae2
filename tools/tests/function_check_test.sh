#!/usr/bin/env bash
# tools/function_check on a small tree: a function of the shipped code longer
# than 200 lines fails it and is named by file and line; one of 200 lines, a
# long test and a long initializer pass.
set -euo pipefail
repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
cd "$tree"
git init -q .

# $1: the file; $2: how it opens the body; $3: lines inside the body.
long_function() {
  mkdir -p "$(dirname "$1")"
  {
    echo '// A "{" in a comment and a string do not count: "{{{"'
    echo "$2 {"
    for ((i = 0; i < $3; i++)); do echo "  step($i);"; done
    echo '}'
  } >"$1"
}

failures=0
# $1: pass or fail; $2: "added" or "untracked".
check() {
  local want=$1 how=$2 file=$3 out rc
  [ "$how" = untracked ] || git add -A
  out=$("$repo/tools/function_check" "$tree" 2>&1) && rc=0 || rc=$?
  if [ "$want" = fail ] && { [ "$rc" -ne 1 ] || ! grep -qF "$file:2:" <<<"$out"; }; then
    echo "FAIL: $file passed (rc $rc): $out"
    failures=$((failures + 1))
  elif [ "$want" = pass ] && [ "$rc" -ne 0 ]; then
    echo "FAIL: $file was refused (rc $rc): $out"
    failures=$((failures + 1))
  fi
  git rm -rq --cached . >/dev/null 2>&1 || true
  rm -rf ./*
}

long_function common/src/text.cpp 'std::string Text::joined(const std::vector<int>& v) const' 198
check pass added common/src/text.cpp
long_function common/src/text.cpp 'std::string Text::joined(const std::vector<int>& v) const' 199
check fail added common/src/text.cpp
long_function hosting/autopilot/src/core/nav.cpp 'Nav::Nav(int a) : a_{a}, b_(a)' 250
check fail added hosting/autopilot/src/core/nav.cpp
long_function features/mining/src/worker.cpp 'template <class T> auto run(T t) -> int' 250
check fail untracked features/mining/src/worker.cpp
long_function features/mining/tests/worker_test.cpp 'TEST(Worker, Runs)' 250
check pass added features/mining/tests/worker_test.cpp
long_function common/src/table.cpp 'const int TABLE[] =' 250
check pass added common/src/table.cpp

[ "$failures" -eq 0 ] && echo "function_check: every planted case as expected"
exit "$failures"
