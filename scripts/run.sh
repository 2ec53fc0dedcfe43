#!/usr/bin/env bash
# Installs what is missing, builds Lumivarta and runs its main job: a demo
# program folder (a two-colour 128 x 32 screen whose program holds a text file,
# a rich-text file, a picture, a temperature area and a border) is sent through
# the real send path to kvsim, a virtual controller on a virtual serial port,
# and the picture of what the virtual screen shows is written.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
# The same configuration as scripts/test.sh, so that running both builds once.
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLV_WERROR=ON
cmake --build build --parallel "$(nproc)" --target lumivarta-cli lumivarta-demo kvsim lv_catalogues
demo="${LUMIVARTA_DEMO:-$PWD/build/demo}"
build/bin/lumivarta-cli --root "$demo" demo
build/bin/lumivarta-cli --root "$demo" list
echo
echo "Program folder: $demo"
echo "Picture of the virtual screen: $demo/screen.png"
