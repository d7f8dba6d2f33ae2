#!/usr/bin/env bash
# The link check passes a tree whose links all land and fails each kind of
# broken link planted in it.
set -euo pipefail
check="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/link_check"
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
mkdir -p "$tree/docs"
cat >"$tree/README.md" <<'MD'
# Top
See [the guide](docs/使用说明.md), [its part](docs/guide.md#second-part), [out](https://example.com/x) and [here](#top).
```
[inside a fence](docs/nothing.md)
```
MD
cat >"$tree/docs/guide.md" <<'MD'
# Guide
## Second part
Back to the [README](../README.md); a picture ![p](shot.png).
MD
: >"$tree/docs/使用说明.md"
: >"$tree/docs/shot.png"
"$check" "$tree" || { echo "a tree whose links all land failed" >&2; exit 1; }

expect_fail() {  # file, text to append, what the failure must name
  cp "$1" "$1.keep"
  printf '%s\n' "$2" >>"$1"
  if out=$("$check" "$tree" 2>&1); then
    echo "planted link not caught: $2" >&2; exit 1
  fi
  grep -qF "$3" <<<"$out" || { echo "failure does not name $3: $out" >&2; exit 1; }
  mv "$1.keep" "$1"
}
expect_fail "$tree/README.md" "[gone](docs/gone.md)" "docs/gone.md: no such file"
expect_fail "$tree/README.md" "[heading](docs/guide.md#third-part)" "no heading #third-part"
expect_fail "$tree/docs/guide.md" "![missing](missing.png)" "docs/guide.md:4: missing.png"
expect_fail "$tree/docs/guide.md" "[up](../nothing/README.md)" "../nothing/README.md: no such file"
echo "link check: every planted broken link fails"
