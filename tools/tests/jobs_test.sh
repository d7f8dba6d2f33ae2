#!/usr/bin/env bash
# VEXO_JOBS limits every parallel step tools/test starts (the two builds,
# the Windows checks, the fuzz build, the test executables run side by side
# and the rest through ctest, the ThreadSanitizer build of --tsan, a repeat
# run's build and executables) and the defaults of the scripts it calls;
# unset, each takes every processor (the ThreadSanitizer build 4).
# tools/test runs in a bare copy of the checkout with stand-ins for the tools
# and cmake that record their arguments.
set -euo pipefail
repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
mkdir -p "$tree/tools" "$tree/bin" "$tree/home"
cp "$repo/tools/test" "$repo/tools/tsan" "$repo/tools/fuzz" "$repo/tools/wincheck" "$repo/tools/wintest" "$repo/tools/sweep" "$tree/tools/"
git -C "$tree" init -q
# Each tool run by tools/test: its name, its arguments and the fuzz jobs it
# would take.
for tool in setup format include_check function_check link_check wincheck wintest fuzz sweep; do
  printf '#!/bin/sh\necho "%s $* fuzz_jobs=${VEXO_FUZZ_JOBS:-${VEXO_JOBS:-all}}" >>"$CALLS"\n' "$tool" >"$tree/bin/$tool"
  chmod +x "$tree/bin/$tool"
done
# cmake and ctest record their calls; the plain build leaves a heap test that passes.
cat >"$tree/bin/cmake" <<'STUB'
#!/usr/bin/env bash
echo "cmake $*" >>"$CALLS"
if [ "$1" = "-S" ]; then
  mkdir -p "$4/vision/familiar_reforge"
  printf '#!/bin/sh\necho "[  PASSED  ] 1 test."\n' >"$4/vision/familiar_reforge/familiar_reforge_tests"
  chmod +x "$4/vision/familiar_reforge/familiar_reforge_tests"
fi
# The real fuzz script goes no further than its build.
[ "${STOP_AT_BUILD:-}" = 1 ] && [ "$1" = "--build" ] && exit 3
exit 0
STUB
printf '#!/bin/sh\necho "ctest $*" >>"$CALLS"\n' >"$tree/bin/ctest"
chmod +x "$tree/bin/cmake" "$tree/bin/ctest"

failures=0
expect() { # text part
  if ! grep -qF -- "$2" <<<"$1"; then
    echo "missing: $2 in:" >&2
    echo "$1" >&2
    failures=$((failures + 1))
  fi
}
# tools/test with the tools swapped for the stand-ins.
run_test() { # tools/test's arguments; VARS: the assignments
  : >"$tree/calls"
  (
    cd "$tree"
    for tool in setup format include_check function_check link_check wincheck wintest fuzz sweep; do
      cp "bin/$tool" "tools/$tool"
    done
    # shellcheck disable=SC2086
    env -u VEXO_JOBS -u VEXO_FUZZ_JOBS $VARS CALLS="$tree/calls" HOME="$tree/home" LOCALAPPDATA="$tree/home" \
      PATH="$tree/bin:$PATH" bash tools/test "$@" >/dev/null
  )
  cat "$tree/calls"
}
all=$(nproc)
for case in "VEXO_JOBS=3:3:3" ":$all:all" "VEXO_JOBS=3 VEXO_FUZZ_JOBS=2:3:2"; do
  IFS=: read -r vars jobs fuzz <<<"$case"
  calls=$(VARS=$vars run_test)
  expect "$calls" "cmake --build build/test -j$jobs"
  expect "$calls" "wincheck build/test -j$jobs"
  expect "$calls" "wintest build/test -j$jobs"
  expect "$calls" "fuzz --ci fuzz_jobs=$fuzz"
  expect "$calls" "cmake --build build/plain -j$jobs --target familiar_reforge_tests"
  expect "$calls" "sweep build/test -j$jobs --timeout 300 --rest"
  [ "$(grep -cE -- '-j[0-9]+' <<<"$calls")" = 5 ] || {
    echo "five steps take -j, not: $calls" >&2
    failures=$((failures + 1))
  }
  # A repeat run: the build and the executables, nothing else.
  calls=$(VARS=$vars run_test --repeat 3 emu_link_tests)
  expect "$calls" "cmake --build build/test -j$jobs"
  expect "$calls" "sweep build/test -j$jobs --repeat 3 emu_link_tests"
  [ "$(grep -cE -- '-j[0-9]+' <<<"$calls")" = 2 ] || {
    echo "a repeat run is a build and the executables, not: $calls" >&2
    failures=$((failures + 1))
  }
done

# tools/sweep itself: at most -j executables at once (VEXO_JOBS, else every
# processor), and the rest through ctest with the same -j. Six executables
# that each run for two seconds, as ctest's list names them.
fake=$tree/fake_build
mkdir -p "$fake"
listing='{"tests": ['
for i in 1 2 3 4 5 6; do
  printf '#!/bin/sh\necho "start" >>"$RUNS"\necho "[ RUN      ] A.B"\nsleep 2\necho "[       OK ] A.B (1 ms)"\necho "end" >>"$RUNS"\n' \
    >"$fake/fake_$i"
  chmod +x "$fake/fake_$i"
  listing+="{\"name\": \"fake_$i.A.B\", \"command\": [\"$fake/fake_$i\", \"--gtest_filter=A.B\", \"--gtest_also_run_disabled_tests\"], \"properties\": [{\"name\": \"WORKING_DIRECTORY\", \"value\": \"$fake\"}]},"
done
listing+='{"name": "a_script", "command": ["/bin/true"], "properties": []}]}'
printf '%s\n' "$listing" >"$fake/listing.json"
cat >"$tree/bin/ctest" <<'STUB'
#!/bin/sh
if [ "$1" = "--show-only=json-v1" ]; then cat listing.json; exit 0; fi
echo "ctest $*" >>"$CALLS"
STUB
# The most that ran at once.
at_once() {
  awk '/start/ { n++; if (n > m) m = n } /end/ { n-- } END { print m }' "$1"
}
sweep_run() { # env assignments...
  : >"$tree/calls"
  : >"$tree/runs"
  env -u VEXO_JOBS "$@" CALLS="$tree/calls" RUNS="$tree/runs" PATH="$tree/bin:$PATH" \
    python3 "$repo/tools/sweep" "$fake" --rest >/dev/null
}
sweep_run VEXO_JOBS=3
expect "$(at_once "$tree/runs")" "3"
expect "$(cat "$tree/calls")" "ctest --output-on-failure -j3 "
sweep_run VEXO_JOBS=1
expect "$(at_once "$tree/runs")" "1"
sweep_run
expect "$(at_once "$tree/runs")" "$(( all < 6 ? all : 6 ))"
expect "$(cat "$tree/calls")" "ctest --output-on-failure -j$all "

# `tools/test --tsan` hands off to tools/tsan, whose build keeps to VEXO_JOBS
# too (4 when unset), and to its own `-j`.
tsan_build() { # env assignments, then --, then tools/tsan's arguments
  local vars=()
  while [ "$1" != -- ]; do vars+=("$1"); shift; done
  shift
  : >"$tree/calls"
  (cd "$tree" && env -u VEXO_JOBS "${vars[@]}" CALLS="$tree/calls" STOP_AT_BUILD=1 \
    PATH="$tree/bin:$PATH" bash tools/test --tsan "$@" >/dev/null 2>&1) || true
  grep -- '--build' "$tree/calls"
}
expect "$(tsan_build VEXO_JOBS=3 --)" "cmake --build build/tsan -j3 "
expect "$(tsan_build --)" "cmake --build build/tsan -j4 "
expect "$(tsan_build VEXO_JOBS=3 -- -j 2)" "cmake --build build/tsan -j2 "

# The scripts' own defaults, run alone.
rm -f "$tree"/tools/{setup,format,include_check,function_check,link_check,wincheck,wintest,fuzz}
cp "$repo/tools/fuzz" "$repo/tools/wincheck" "$repo/tools/wintest" "$tree/tools/"
fuzz_build() { # env assignments...
  : >"$tree/calls"
  (cd "$tree" && env -u VEXO_JOBS -u VEXO_FUZZ_JOBS "$@" CALLS="$tree/calls" STOP_AT_BUILD=1 \
    PATH="$tree/bin:$PATH" bash tools/fuzz --ci >/dev/null 2>&1) || true
  grep -- '--build' "$tree/calls"
}
expect "$(fuzz_build VEXO_JOBS=3)" "-j3 --target fuzz_all"
expect "$(fuzz_build VEXO_JOBS=3 VEXO_FUZZ_JOBS=2)" "-j2 --target fuzz_all"
expect "$(fuzz_build)" "-j$all --target fuzz_all"
defaults() { # env assignments...
  env -u VEXO_JOBS "$@" python3 - "$tree/tools" <<'PY'
import importlib.machinery, importlib.util, sys
loader = importlib.machinery.SourceFileLoader("wincheck", sys.argv[1] + "/wincheck")
module = importlib.util.module_from_spec(importlib.util.spec_from_loader(loader.name, loader))
loader.exec_module(module)
try:
    print(module.default_jobs(4), module.default_jobs(15))
except SystemExit as refused:
    print("refused:", refused)
PY
}
expect "$(defaults VEXO_JOBS=3)" "3 3"
expect "$(defaults)" "4 15"
expect "$(defaults VEXO_JOBS=many)" "refused: VEXO_JOBS='many'"
expect "$(defaults VEXO_JOBS=0)" "refused: VEXO_JOBS='0'"
[ "$failures" = 0 ] && echo "VEXO_JOBS limits every parallel step of tools/test and its scripts"
exit "$failures"
