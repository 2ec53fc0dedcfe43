#!/usr/bin/env bash
# Builds the Debian package from a build folder and checks it as a distribution
# would: Debian's package checker, the files it must hold, the desktop entry
# and the AppStream record, and that the programs of an unpacked copy start.
#   check-package.sh BUILD_DIR VERSION APPSTREAM_ID LOCALE...
set -euo pipefail
build=$1 version=$2 appstream_id=$3
shift 3
locales=("$@")

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
fail() { echo "FAIL: $*" >&2; failed=1; }

cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work/out" >"$work/cpack.log" 2>&1 \
  || { cat "$work/cpack.log" >&2; exit 1; }
deb=$(find "$work/out" -maxdepth 1 -name '*.deb' | head -n 1)
[ -n "$deb" ] || { cat "$work/cpack.log" >&2; echo "FAIL: cpack made no .deb" >&2; exit 1; }
echo "package: $(basename "$deb") ($(du -k "$deb" | cut -f1) KiB)"

# No errors and no warnings; informational tags are shown but let through.
if ! lintian --fail-on error,warning --display-info "$deb"; then
  fail "lintian reports errors or warnings (above)"
fi

dpkg-deb -c "$deb" | awk '{print $6}' | sed 's|^\./|/|' >"$work/contents"
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH 2>/dev/null || gcc -print-multiarch)
expected=(
  /usr/bin/lumivarta /usr/bin/lumivarta-cli /usr/bin/kvsim /usr/bin/lumivarta-demo
  "/usr/lib/$multiarch/lumivarta/libkvgprs.so" "/usr/lib/$multiarch/lumivarta/libauxview.so"
  /usr/share/applications/lumivarta.desktop
  /usr/share/icons/hicolor/scalable/apps/lumivarta.svg
  "/usr/share/metainfo/$appstream_id.metainfo.xml"
  /usr/share/doc/lumivarta/copyright /usr/share/doc/lumivarta/changelog.gz
)
for program in lumivarta lumivarta-cli kvsim lumivarta-demo; do
  expected+=("/usr/share/man/man1/$program.1.gz")
done
for code in "${locales[@]}"; do
  expected+=("/usr/share/lumivarta/locale/$code/LC_MESSAGES/default.mo")
done
for path in "${expected[@]}"; do
  grep -qxF "$path" "$work/contents" || fail "the package lacks $path"
done

root="$work/root"
dpkg-deb -x "$deb" "$root"
desktop-file-validate "$root/usr/share/applications/lumivarta.desktop" || fail "desktop-file-validate"
appstreamcli validate --no-net "$root/usr/share/metainfo/$appstream_id.metainfo.xml" >"$work/appstream.log" 2>&1 \
  || { cat "$work/appstream.log" >&2; fail "appstreamcli validate"; }
for page in "$root"/usr/share/man/man1/*.1.gz; do
  # man's own check: groff warnings are what lintian reports as errors in pages.
  warnings=$(LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 man --warnings -E UTF-8 -l "$page" 2>&1 >/dev/null || true)
  [ -z "$warnings" ] || fail "$(basename "$page"): $warnings"
done

# The unpacked programs find their libraries through their run path alone.
for program in lumivarta lumivarta-cli kvsim lumivarta-demo; do
  out=$(cd "$work" && env -u LD_LIBRARY_PATH QT_QPA_PLATFORM=offscreen HOME="$work" \
        timeout 60 "$root/usr/bin/$program" --version 2>"$work/$program.err") \
    || { cat "$work/$program.err" >&2; fail "$program --version ended with $?"; continue; }
  [ "$out" = "$program $version" ] || fail "$program --version said \"$out\", not \"$program $version\""
done

[ "$failed" -eq 0 ] && echo "package checked"
exit "$failed"
