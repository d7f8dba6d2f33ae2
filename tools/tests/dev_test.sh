#!/usr/bin/env bash
# tools/dev in a bare copy of the checkout, with stand-ins for the set-up and
# cmake: it configures its own release tree with the test harness on before
# building vexo_dev, then starts it with the arguments given, offscreen when
# there is no display.
set -euo pipefail
repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
mkdir -p "$tree/tools" "$tree/bin"
cp "$repo/tools/dev" "$tree/tools/"
printf '#!/bin/sh\nexit 0\n' >"$tree/tools/setup"
# cmake: records its calls; a build of a tree it never configured fails, as
# ninja's "chdir to 'build/test'" did.
cat >"$tree/bin/cmake" <<'STUB'
#!/usr/bin/env bash
echo "cmake $*" >>calls
if [ "$1" = "-S" ]; then
  mkdir -p "$4/testing/devprogram"
  printf '#!/bin/sh\necho "vexo_dev $* platform=$QT_QPA_PLATFORM"\n' >"$4/testing/devprogram/vexo_dev"
  chmod +x "$4/testing/devprogram/vexo_dev"
  exit 0
fi
[ "$1" = "--build" ] && [ -x "$2/testing/devprogram/vexo_dev" ] || { echo "not configured: $2" >&2; exit 1; }
STUB
chmod +x "$tree/tools/setup" "$tree/bin/cmake"
out=$(cd "$tree" && env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM PATH="$tree/bin:$PATH" tools/dev --windows 3)
failures=0
expect() {
  if ! grep -qF -- "$2" <<<"$1"; then
    echo "missing: $2 in: $1" >&2
    failures=$((failures + 1))
  fi
}
calls=$(cat "$tree/calls")
expect "$calls" "cmake -S . -B build/release-dev -G Ninja -DCMAKE_BUILD_TYPE=Release -DVEXO_TESTS=ON"
expect "$calls" "--target vexo_dev"
expect "$out" "vexo_dev --windows 3 platform=offscreen"
# --help says what tools/dev does before vexo_dev lists its options.
help=$(cd "$tree" && env PATH="$tree/bin:$PATH" tools/dev --help)
expect "$help" "VEXO_JOBS"
expect "$help" "vexo_dev --help"
[ "$failures" = 0 ] && echo "tools/dev: configures, builds and starts vexo_dev"
exit "$failures"
