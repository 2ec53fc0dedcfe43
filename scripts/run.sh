#!/usr/bin/env bash
# Installs what is missing, builds Lumivarta and runs its main job: a demo
# program folder (a two-colour 128 x 32 screen whose program holds a text file,
# a rich-text file, a picture, a temperature area and a border) whose screen
# is kvsim, a virtual controller on a virtual serial port.
#  - With a display: the editor opens on it; press Send on the toolbar and the
#    virtual screen's picture appears in build/demo/screen.png, its first ten
#    seconds of play in build/demo/screen.gif.
#  - Without one: the program is sent through the same path from the command
#    line, and pictures of the virtual screen and of the editor are written.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
# The same configuration as scripts/test.sh, so that running both builds once.
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLV_WERROR=ON
cmake --build build --parallel "$(nproc)" --target lumivarta lumivarta-cli lumivarta-demo kvsim lv_catalogues
demo="${LUMIVARTA_DEMO:-$PWD/build/demo}"

build/bin/lumivarta-demo prepare --root "$demo" > /dev/null
# The virtual controller on a pty, as the screen's COM7.
kvsim_log="$(mktemp)"
build/bin/kvsim serial --alias COM7 --width 128 --height 32 --colors 2 \
  --storage-dir "$demo/kvsim" --png "$demo/screen.png" --gif "$demo/screen.gif" --seconds 10 \
  > "$kvsim_log" 2>&1 &
kvsim_pid=$!
trap 'kill "$kvsim_pid" 2>/dev/null || true; rm -f "$kvsim_log"' EXIT
port=""
for _ in $(seq 1 100); do
  port="$(sed -n 's/.*\[Ports\]: COM7=//p' "$kvsim_log" | head -n 1)"
  [ -n "$port" ] && break
  sleep 0.1
done
if [ -z "$port" ]; then
  cat "$kvsim_log" >&2
  echo "kvsim did not start" >&2
  exit 1
fi
build/bin/lumivarta-demo prepare --root "$demo" --port "$port" > /dev/null
echo "Virtual controller on $port (COM7 of the demo screen)"

if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  echo "Opening the editor on $demo: select the screen and press Send."
  build/bin/lumivarta --root "$demo"
else
  sent_mark="$(mktemp)"
  build/bin/lumivarta-cli --root "$demo" send programs --screen 0
  # kvsim draws its picture, then its animation, after the last file.
  for _ in $(seq 1 50); do
    [ "$demo/screen.gif" -nt "$sent_mark" ] && break
    sleep 0.1
  done
  sleep 0.2
  rm -f "$sent_mark"
  build/bin/lumivarta --root "$demo" --screenshot "$demo/editor.png" --select 0/0
  build/bin/lumivarta-cli --root "$demo" list
  echo
  echo "Picture of the virtual screen: $demo/screen.png"
  echo "Its play (10 s):               $demo/screen.gif"
  echo "Picture of the editor:         $demo/editor.png"
fi
echo "Program folder: $demo"
