#!/usr/bin/env bash
# Makes the README's picture of the demo screen playing again: the demo
# program sent to kvsim through the real send path and played by the player
# for ten seconds, written to docs/screen.gif. Run after a change to the
# player or the demo; needs a build (scripts/run.sh or scripts/test.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --build build --target lumivarta-demo
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
QT_QPA_PLATFORM=offscreen build/bin/lumivarta-demo run --root "$work/demo" > /dev/null
cp "$work/demo/screen.gif" docs/screen.gif
echo "docs/screen.gif"
