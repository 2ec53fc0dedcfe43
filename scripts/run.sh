#!/usr/bin/env bash
# Installs what is missing, builds Lumivarta and runs its main job.
# For now: a first start in a demo program folder, then what it created.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build --parallel "$(nproc)" --target lumivarta-cli
demo="${LUMIVARTA_DEMO:-$PWD/build/demo}"
build/bin/lumivarta-cli --root "$demo" init
build/bin/lumivarta-cli --root "$demo" list
echo
echo "Program folder: $demo"
for f in "$demo/projectlist/screenlist.json" "$demo/projectlist"/*.pj "$demo/Setup.ini"; do
  echo "----- $f"
  cat "$f"
  echo
done
